{ prefs: defaults }
{ Comments between the end and its dot are written as usual; the tail starts after the dot. }
begin
  x := 1;
end { last } . tail
