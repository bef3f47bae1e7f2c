program Records;
label 10,99;
type
  TKind=(kInt,kReal,kText);
  TValue=record
    Name:string[20];
    case Kind:TKind of
      kInt:(I:LongInt);
      kReal:(R:Real);
      kText:(S:string[40];Len:Byte);
  end;
  TTable=array[1..10] of TValue;
const Primes:array[0..4] of Byte=(2,3,5,7,11);
      Point:record X,Y:Integer end=(X:1;Y:-1);
var T:TTable;N,K:Integer;
procedure Outer(A:Integer);
  function Inner(B:Integer):Integer;
  begin if B>0 then Inner:=B*2 else Inner:=-B end;
begin
  case A of
    0:WriteLn('zero');
    1..9:begin WriteLn('small');A:=Inner(A) end;
  else WriteLn('big')
  end
end;
begin
  N:=0;
  repeat Inc(N);with T[N] do begin Kind:=kInt;I:=N*N end until N>=10;
  for K:=1 to 10 do if T[K].I mod 2=0 then Outer(K) else goto 10;
10:
  while N>0 do begin Dec(N);if N=5 then goto 99 end;
99:WriteLn(N)
end.
