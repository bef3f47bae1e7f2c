{ prefs: breakline=0 }
{ repeat: the statements one level deeper, until back at the level of repeat. }
program P;
begin
  repeat X := X + 1; Y := Y * 2 until X > 10;
  repeat until Ready
end.
