{ ShapeDemo: uses the Shapes unit; dynamic objects and virtual calls. }
program ShapeDemo;
uses Shapes;

const Count=3;

var C:PCircle;R,Sq:PRect;
    Items:array[1..Count] of PShape;
  N:Integer;

procedure ShowAll;
var K:Integer;
begin
  for K:=1 to Count do
     if Items[K]<>nil then Items[K]^.Describe
     else WriteLn('slot ',K,' empty')
end;

procedure Shift(By:Integer);
  procedure ShiftOne(P:PShape);
  begin if P<>nil then P^.MoveBy(By,-By) end;
var K:Integer;
begin
  K:=0;
  REPEAT
    Inc(K);ShiftOne(Items[K])
  UNTIL K=Count
end;

function Largest:PShape;
var K:Integer;Best:PShape;
begin
  Best:=nil;
  for K:=1 to Count do
    if Items[K]<>nil then
      if (Best=nil) or (Items[K]^.Area>Best^.Area) then Best:=Items[K];
  Largest:=Best
end;

begin
   C:=New(PCircle,Init(1,2,3));  R:=New(PRect,Init(0,0,4,5));
 Sq:=New(PRect,Init(9,9,2,2));
 Items[1]:=C;Items[2]:=R;Items[3]:=Sq;
  with C^ do begin MoveBy(1,1); Describe end;
  ShowAll;Shift(2);  ShowAll;
  WriteLn('largest: ',Largest^.Name);
  WriteLn('total area: ',TotalArea(Items):0:2);
  for N:=Count downto 1 do Dispose(Items[N],Done);
    WriteLn('bye')
end.
