{ prefs: }
{ A UTF-8 byte-order mark begins the file: it begins the output too, and the rest is formatted. }
program Marked;
begin
x := 1;
end.
