{ prefs: breakline=0 }
{ A word that no construct takes (an else inside a compound statement) aborts instead of hanging. }
program P;
begin
  x := 1;
  else y := 2;
end.
