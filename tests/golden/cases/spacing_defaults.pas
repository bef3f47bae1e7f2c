{ prefs: breakline=0 }
{ Spaces around operators and after punctuation with the default preferences; none inside f(x), a[i].b, p^. }
program P;
begin
  a:=b+1;  if x>0 then y:=a[i].b*f(x)-c/d;
  s:=[1..3]; p^.x:=@q; z:=x div y mod 3 shl 2;
  b:=(x<>y)and not(x<=y)or(x>=y);
end.
