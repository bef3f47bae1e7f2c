{ prefs: sparith=0 spcompare=0 sprange=0 spbeforeassign=0 spafterassign=0 spaftercolon=0 spaftersemi=0 spaftercomma=0 breakline=0 }
{ Every spaces preference off: only the reserved words keep their spaces. }
program P;
var a, b: Integer;
begin
  a := b + 1;
  if a > b then a := b div 2;
  Write(a, b: 3); s := ['a' .. 'z'];
end.
