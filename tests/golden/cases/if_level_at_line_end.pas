{ prefs: thennlbefore=0 breakline=0 }
{ A line is written at the level in force when it ends: "if ... then" ends inside the if. }
program P;
begin
  if A then X := 1 else X := 2;
end.
