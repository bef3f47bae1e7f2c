{ prefs: breakline=0 }
{ A marked region without an end marker runs to the end of the file. }
program P;
begin
  X:=1;
  {+e}
  Y  :=  2;
end.
