{ prefs: loops.blockbefore=1 loops.blockafter=1 caseblock.blockbefore=1 beginend.blockbefore=1 breakline=0 }
{ Blank lines around loops and before case statements and blocks, never two in a row. }
program P;
begin
  X := 1;
  for I := 1 to 2 do Y := I;
  while Y > 0 do Dec(Y);
  case X of 1: Y := 2 end;
end.
