{ prefs: }
{ A lone CR (an old line end) ends its line when the file is read: each statement comes out on a line of its own. }
program OldEnds;
var x: integer;
begin
x := 1;x := 2;
writeln(x); // donex := 3;
end.
