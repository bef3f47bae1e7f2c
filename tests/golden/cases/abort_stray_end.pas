{ prefs: defaults }
{ An end at top level that is not the end of the file aborts. }
program P;
end;
begin end.
