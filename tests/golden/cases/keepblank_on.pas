{ prefs: keepblank=1 breakline=0 }
{ Keep Blank Lines: the source's blank lines are kept at the current level, no blank line is added. }
program P;
var x: Integer;


procedure Q;
begin
  x := 1;

  x := 2;
end;
begin
end.
