{ prefs: defaults }
{ A statement word among the declarations aborts the run. }
program P;
var x: Integer;
if x > 0 then x := 1;
begin end.
