{ prefs: breakline=0 }
{ Empty statements: each semicolon alone ends a line. }
program P;
begin
  X := 1;;
  ;
  Y := 2
end.
