{ prefs: breakline=0 }
{ A wrap never writes a line of blanks only, even before a token wider than the room. }
program P;
begin
  WriteLn(A, 'The quick brown fox jumps over the lazy dog while the band plays on and on and on until it stops..');
end.
