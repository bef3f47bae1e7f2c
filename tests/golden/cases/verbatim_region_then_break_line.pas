{ prefs: defaults }
{ A break line right after a region copied unchanged is an old break line: dropped, and
  written anew where it belongs. }
program P;
{+e}
const   X=1;
{-e}
(*----------------------------------------------------------------------------*)
begin
x:=X
end.
