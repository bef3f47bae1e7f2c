{ prefs: skipinterface=0 padfunc=1 breakline=0 }
{ Pad 'function', etc.: names after the four words line up in objects and the interface part. }
unit Pads;
interface
type
  TThing = object
    constructor Init;
    destructor Done;
    procedure Run;
    function F: Integer;
  end;
procedure Run;
function F: Integer;
implementation
procedure Run;
begin
end;
function F: Integer;
begin
  F := 0
end;
end.
