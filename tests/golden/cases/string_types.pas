{ prefs: breakline=0 }
{ string with a bracketed length, plain string, and a length holding parentheses. }
program P;
var
  A: string[20];
  B: string;
  C: string[(10+2)*2];
begin
end.
