{ prefs: breakline=0 }
{ Text after the start marker on its line is kept on the marker's line. }
program P;
begin
  {+e} keep  this
     A  :=  1;
  {-e}
  B:=2;
end.
