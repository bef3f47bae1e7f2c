{ prefs: breakline=0 }
{ A typed constant with a record value: parentheses and field pairs on lines of their own. }
program P;
type TPoint = record X, Y: Integer end;
const Origin: TPoint = (X: 0; Y: 10);
begin
end.
