{ prefs: }
{ A Ctrl-Z that ends the file (the mark DOS editors write) is dropped, as ever. }
program Ended;
begin
x := 1;
end.
