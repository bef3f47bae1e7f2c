{ prefs: breakline=0 }
{ Line comments run to the end of their line and end the output line. }
program P;
begin
  x := a / b; // divide
  // a whole line
  y := a // after a
    + 1;
end.
