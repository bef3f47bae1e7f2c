{ prefs: }
{ Inside a region copied unchanged, a line shaped like a break line inside a comment is copied too. }
program V;
begin
{+e}
  x:=1; { a
(*---*)
  b }
{-e}
end.
