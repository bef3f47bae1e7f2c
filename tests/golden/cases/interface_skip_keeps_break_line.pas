{ prefs: defaults }
{ A break line in an interface part copied unchanged is kept. }
unit U;
interface
(*------*)
const X = 1;
implementation
end.
