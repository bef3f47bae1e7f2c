{ prefs: }
{ Inside a region copied unchanged, (*) is a whole comment as the scanner reads it: the brace after it opens a comment, and a line shaped like a break line inside that comment is copied. }
program V;
begin
{+e}
  x:=1; (*)
  { a *)
(*---*)
  b }
{-e}
end.
