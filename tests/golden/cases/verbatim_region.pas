{ prefs: breakline=0 }
{ A marked region is copied line by line; its end marker may be in capitals and followed by blanks. }
program P;
begin
  X:=1;
  {+e}
     Y   :=   2;   { kept as is
  this is not Pascal: } ! ? "
(*------*)
  {-E}   
  Z:=3;
end.
