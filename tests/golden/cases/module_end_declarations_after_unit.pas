{ prefs: defaults }
{ Text after the final end. of a unit is copied as it stands. }
unit X;
interface
implementation
begin
end.

{ Offline mail notes ... }
CONST
  OLM_QWK = 0;
