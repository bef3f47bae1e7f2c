{ prefs: breakline=0 }
{ end directly followed by else; the last statement of a block without a semicolon. }
program P;
begin
  if A then begin B := 1; C := 2 end else begin D := 3 end;
  E := 4
end.
