{ Shapes: an object hierarchy with virtual methods.  Sample source for PASTEL. }
unit Shapes;

INTERFACE

type
  PShape=^TShape;
  TShape=object
    private
      FName:string[16];
    public
      X,Y:Integer;
      constructor Init(AX,AY:Integer;const AName:string);
      destructor Done;virtual;
      function Area:Real;virtual;
      function Name:string;
      procedure MoveBy(DX,DY:Integer);
      procedure Describe;virtual;
  end;

  PCircle=^TCircle;
  TCircle=object(TShape)
      Radius:Integer;
    constructor Init(AX,AY,ARadius:Integer);
    function Area:Real;virtual;
    procedure Describe;virtual;
  end;

  PRect=^TRect;
  TRect=object(TShape)
    W,H:Integer;
    constructor Init(AX,AY,AW,AH:Integer);
    function Area:Real;virtual;
  end;

function TotalArea(const List:array of PShape):Real;

implementation

const Pi2:Real=6.283185;

constructor TShape.Init(AX,AY:Integer;const AName:string);
begin X:=AX;Y:=AY;FName:=AName end;

destructor TShape.Done;
begin
end;

function TShape.Area:Real;begin Area:=0 end;

function TShape.Name:string;
begin
    Name:=FName;
end;

procedure TShape.MoveBy(DX,DY:Integer);
begin
  Inc(X,DX);Inc(Y,DY)
end;

procedure TShape.Describe;
begin
  WriteLn(Name,' at (',X,',',Y,') area ',Area:0:2)
end;

constructor TCircle.Init(AX,AY,ARadius:Integer);
begin
  inherited Init(AX,AY,'circle');Radius:=ARadius
end;

function TCircle.Area:Real;
begin
  Area:=Pi2/2*Radius*Radius
end;

procedure TCircle.Describe;
begin
  inherited Describe;
    WriteLn('  radius ',Radius)
end;

constructor TRect.Init(AX,AY,AW,AH:Integer);
  begin inherited Init(AX,AY,'rectangle');
  W:=AW;   H:=AH
  end;

function TRect.Area:Real;
BEGIN Area:=W*H END;

function TotalArea(const List:array of PShape):Real;
var I:Integer;T:Real;
begin
  T:=0;
  for I:=Low(List) to High(List) do
    if List[I]<>nil then T:=T+List[I]^.Area;
  TotalArea:=T
end;

END.
