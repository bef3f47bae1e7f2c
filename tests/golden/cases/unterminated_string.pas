{ prefs: breakline=0 }
{ An unterminated string literal ends its output line. }
program P;
begin
  S := 'no end; T := 2;
  U := 1;
end.
