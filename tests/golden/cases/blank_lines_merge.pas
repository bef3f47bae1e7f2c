{ prefs: breakline=0 }
{ A section asking for a blank line after it and the next asking for one before it: one blank line. }
program P;
const A = 1;
var B: Integer;
type T = Integer;
begin
end.
