{ prefs: breakline=0 }
{ Variables and types named with directive words stay in their lists. }
program P;
var
  Index: Integer;
  Far, Near: Boolean;
  Public: array[1..3] of Byte;
type
  Virtual = Integer;
  Name = string;
begin
  Index := 1
end.
