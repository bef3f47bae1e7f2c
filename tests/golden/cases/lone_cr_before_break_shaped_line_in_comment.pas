{ prefs: }
{ A line that begins with a lone CR and holds break-shaped text inside a comment: the CR ends an empty line, and the break-shaped line is comment text. }
program P;
{
(*----------*)
abc
}
begin
end.
