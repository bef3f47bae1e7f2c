{ prefs: blankafterwrap=1 breakline=0 }
{ Blank Line After Wrap; a literal wider than the room starts unindented. }
program P;
const
  Msgs: array[1..1] of string = ('The quick brown fox jumps over the lazy dog while the band plays on and on and on until it stops..');
begin
  Result := Combine(FirstArgument, SecondArgument, ThirdArgument, FourthArgument);
end.
