{ prefs: blankwith=1 ifblankbefore=1 ifblankafter=1 breakline=0 }
{ Blank lines before with, and before and after if statements, at the current level. }
program P;
begin
  X := 1;
  with R do Y := 2;
  if A then B := 1;
  Z := 3;
end.
