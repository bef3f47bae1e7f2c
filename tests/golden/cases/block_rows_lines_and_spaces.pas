{ prefs: loops.blocknlafter=1 caseblock.blocknlafter=1 declarations.blockspbefore=1 beginend.blocknlbefore=0 beginend.blocknlafter=0 breakline=0 }
{ Block rows add breaks after loop and case words, a space before declaration words; begin keeps its breaks. }
program P;
procedure Q(var X: Integer; const Y: Integer);
begin
  while X > Y do X := X - 1;
  case X of 1: Y := 0 end;
end;
begin
end.
