{ prefs: thennlbefore=0 ifindent=0 breakline=0 }
{ then on the line of if, with if not indenting: the usual compact layout. }
program P;
begin
  if A then X := 1 else X := 2;
  if B then begin Y := 1 end;
end.
