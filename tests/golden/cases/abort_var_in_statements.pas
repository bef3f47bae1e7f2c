{ prefs: reservedcase=Upper }
{ A declaration word in a statement part aborts; the word is spelled as cased for the run. }
program P;
begin
  var x: Integer;
end.
