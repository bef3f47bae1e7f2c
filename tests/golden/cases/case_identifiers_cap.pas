{ prefs: reservedirectives=0 identcase=Cap breakline=0 }
{ Identifiers capitalised; with Reserve Directives off the directives are cased like identifiers. }
program my_prog;
procedure tick_tock; FAR; forward;
var MAX_VALUE, x1: integer;
begin
  x1 := MAX_VALUE; exit
end.
