{ prefs: defaults }
{ Break lines before top-level routines; a forward heading, a nested routine, a function without parameters. }
program P;
function Answer: Integer; forward;
procedure Outer(A: Integer);
var X: Integer;
  procedure Inner;
  begin X := A end;
begin Inner end;
function Answer: Integer;
begin Answer := 42 end;
begin
end.
