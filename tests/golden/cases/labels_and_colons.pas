{ prefs: breakline=0 }
{ A label ends its line; a colon inside parentheses or brackets does not. }
program P;
label 10;
begin
  10: WriteLn(X:5, Y:8:2);
  Mem[$B800:0] := 1;
  if A then Write(X: 3) else WriteLn;
  goto 10
end.
