{ prefs: loops.blocknlafter=1 caseblock.blocknlafter=1 declarations.blockspbefore=1 breakline=0 }
{ Block rows add line breaks after loop and case words and a space before declaration words. }
program P;
procedure Q(var X: Integer; const Y: Integer);
begin
  while X > Y do X := X - 1;
  case X of 1: Y := 0 end;
end;
begin
end.
