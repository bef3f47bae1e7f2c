unit Shapes;
{ An object hierarchy with virtual methods. }
interface
uses Objects;
type
  PShape=^TShape;
  TShape=object
    X,Y:Integer;
    constructor Init(AX,AY:Integer);
    destructor Done;virtual;
    procedure Draw;virtual;
    function Area:Real;virtual;
  end;
  PCircle=^TCircle;
  TCircle=object(TShape)
    R:Integer;
    constructor Init(AX,AY,AR:Integer);
    function Area:Real;virtual;
  end;
const Origin:record X,Y:Integer end=(X:0;Y:0);
implementation
(*------------------------------------------------------------*)
constructor TShape.Init(AX,AY:Integer);
begin X:=AX;Y:=AY end;
destructor TShape.Done;begin end;
procedure TShape.Draw;begin WriteLn('Shape at ',X,',',Y) end;
function TShape.Area:Real;begin Area:=0 end;
constructor TCircle.Init(AX,AY,AR:Integer);
begin inherited Init(AX,AY);R:=AR end;
function TCircle.Area:Real;begin Area:=Pi*Sqr(R) end;
begin
end.
