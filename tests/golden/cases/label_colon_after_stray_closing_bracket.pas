{ prefs: defaults }
{ A closing bracket with nothing open is not counted: a colon inside brackets opened after it
  is no label, and one outside every bracket still is. }
begin
  x), (a: 1);
  y)] (b: 2);
  z) : w;
end.
