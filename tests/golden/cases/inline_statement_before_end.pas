{ prefs: breakline=0 }
{ An inline statement directly before end: end is not taken for the semicolon and joins the copy. }
program P;
begin
  inline($90)
end.
