{ prefs: breakline=0 }
{ Enumerations, procedural types, sets and files in a type section. }
program P;
type
  TColor = (Red, Green,Blue);
  TProc = procedure(X: Integer; var Y: Real);
  TFunc = function(A, B: Integer): Boolean;
  TSet = set of TColor;
  TFile = file of Byte;
begin
end.
