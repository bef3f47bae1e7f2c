{ prefs: defaults }
{ An end. inside a nested block, or a routine's, is not the module's end. }
program D;
procedure P;
begin
  x
end.
begin
  begin y end.
end.
