{ prefs: breakline=0 }
{ Comments stay after or before the code they stood with; lines of a long comment keep their own indentation. }
program P;
begin
  { lead } v := 0;
  x := 1; { note }
  y := 2;
      { own line }
  z := 3;
        { three
        line
        comment }
  w := 4 { before end }
end.
