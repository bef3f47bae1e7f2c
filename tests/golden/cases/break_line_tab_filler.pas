{ prefs: filler=#9 }
{ A TAB filler is a control character: no break lines are written. }
program P;
procedure A;
begin
end;
begin
end.
