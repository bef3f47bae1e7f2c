{ prefs: breakline=0 }
{ inline code after a heading starts a line of its own and keeps its relative layout. }
program P;
procedure Cli; inline($FA);
procedure Two;
  inline($90/
         $90);
begin
  inline($FB/$FA);
end.
