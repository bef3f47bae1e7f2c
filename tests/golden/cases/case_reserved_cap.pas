{ prefs: reservedcase=Cap breakline=0 }
{ Reserved words capitalised: end. is written End. and downto Downto. }
program P;
begin
  for i := 10 downto 1 do write(i);
end.
