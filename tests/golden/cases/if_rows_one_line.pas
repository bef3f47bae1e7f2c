{ prefs: thennlbefore=0 thennlafter=0 elsenlbefore=0 elsenlafter=0 ifindent=0 thenindent=0 elseindent=0 breakline=0 }
{ Every if row off: an if statement stays on one line; a block after then still breaks the line. }
program P;
begin
  if A then X := 1 else X := 2;
  if B then begin Y := 1 end else Y := 2;
end.
