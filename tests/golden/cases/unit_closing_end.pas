{ prefs: skipinterface=0 }
{ A unit formatted whole: no break lines or blank lines between interface headings. }
unit U;
interface
procedure A;
function B(X: Integer): Integer;
implementation
procedure A;
begin
end;
function B(X: Integer): Integer;
begin
  B := X
end;
end.
