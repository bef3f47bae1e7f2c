{ prefs: }
{ Carets that stood apart in the source are written apart: together they could read as a control-character literal. }
program P;
begin
  x := p^
  ^^.f;
end.
