{ prefs: breakline=0 }
{ Parenthesised elements of a constant: two are laid out one by one, from the third on they follow. }
program P;
const
  Two: array[1..2, 1..2] of Integer = ((1, 2), (3, 4));
  Three: array[1..3, 1..2] of Integer = ((1, 2), (3, 4), (5, 6));
begin
end.
