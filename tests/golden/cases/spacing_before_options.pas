{ prefs: spbeforecolon=1 spbeforesemi=1 spbeforecomma=1 spbeforeassign=0 breakline=0 }
{ Spaces before colon, semicolon and comma; none before := . }
program P;
procedure Q(A: Integer; B: Char);
begin
  X:=F(A,B); Y:=1
end;
begin
end.
