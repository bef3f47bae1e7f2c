{ prefs: beginend.blockafter=1 }
{ A marked region without its end marker runs to the end of the file, with nothing after it. }
begin
{+e}
  x y
