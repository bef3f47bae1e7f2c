{ prefs: breakline=0 }
{ An object type with an ancestor, private and public parts and method headings. }
program P;
type
  PCounter = ^TCounter;
  TCounter = object(TBase)
  private
    FCount: Integer;
  public
    constructor Init(Start: Integer);
    destructor Done; virtual;
    function Count: Integer;
    procedure Bump; virtual;
  end;
begin
end.
