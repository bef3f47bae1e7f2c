{ prefs: breakline=0 }
{ An empty record, and a record whose last field has no semicolon before end. }
program P;
type
  TEmpty = record end;
  TPoint = record x, y: Integer; z: Real end;
begin
end.
