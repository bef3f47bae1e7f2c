{ prefs: defaults }
{ A program's heading, a var section and the main block with the default preferences. }
PROGRAM   Hello;
VAR  x,y:integer;
BEGIN x:=1;y:=x+2; WriteLn(x,y) END.
