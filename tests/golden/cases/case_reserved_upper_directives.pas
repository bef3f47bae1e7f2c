{ prefs: reservedcase=Upper breakline=0 }
{ Reserved words upper case; directives follow them while Reserve Directives is on. }
program P;
type
  T = object
    procedure Show; virtual;
  end;
procedure Tick; far; forward;
procedure T.Show;
begin
  if Ready then Exit else goto Done
end;
begin
end.
