{ prefs: breakline=0 }
{ Three if statements chained by else go one step deeper at each else. }
program P;
begin
  if A then X := 1 else if B then X := 2 else if C then X := 3 else X := 4;
end.
