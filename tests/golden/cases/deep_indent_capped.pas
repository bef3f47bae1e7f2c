{ prefs: rightm=40 Minll=20 breakline=0 }
{ Deep nesting: the indentation stops growing where only Minll columns would remain. }
program Deep;
begin
begin begin begin begin begin begin begin begin begin begin begin
x := 1
end end end end end end end end end end end
end.
