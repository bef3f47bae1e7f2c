{ prefs: filler== }
{ Break lines of the current filler are dropped and written anew; other break-like comments stay. }
program P;
(*=====*)
(*-----*)
procedure A;
begin
end;
(*==========================*)
begin
end.
