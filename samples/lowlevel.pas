{ LowLevel: assembler, inline code and calling directives.
  Sample source for PASTEL; the machine-code parts are for 16-bit Turbo Pascal,
  and the inline directives are hidden from other compilers. }
program LowLevel;

{$IFNDEF FPC}
procedure DisableInts;inline($FA);
procedure EnableInts;
  inline($FB);
{$ENDIF}

type TFlags=set of 0..15;
     TCallback=procedure(Code:Word);
     TWordRec=record Lo,Hi:Byte end;

var Flags:TFlags;Handler:TCallback;
    Counter:Word;

function Twice(N:Integer):Integer;assembler;
asm
        MOV   AX,N
        ADD   AX,AX
end;

function CountBits(W:Word):Integer;assembler;
asm
        XOR   CX,CX
        MOV   AX,W
@Loop:  TEST  AX,AX
        JZ    @End
        SHR   AX,1
        ADC   CX,0
        JMP   @Loop

@End:   MOV   AX,CX
end;

procedure Tick(Code:Word);far;
begin Inc(Counter,Code) end;

procedure Reset;near;
begin Counter:=0;Flags:=[] end;

function HighByte(W:Word):Byte;
  begin HighByte:=TWordRec(W).Hi end;

procedure Noop;external 'pastelx' name 'pastel_noop';

procedure Swap(var A,B:Word);
var T:Word;
begin
  asm
     MOV AX,A
  end;
  T:=A;A:=B;B:=T
end;

procedure Mark(Bit:Integer);
BEGIN
  if (Bit>=0) and (Bit<=15) then Include(Flags,Bit)
  else
    WriteLn('bit ',Bit,' out of range')
END;

var A,B:Word;K:Integer;
begin
  Reset;
  Handler:=Tick;
  for K:=1 to 3 do Handler(K);
  {$IFNDEF FPC} DisableInts; {$ENDIF}
  Mark(Twice(2));  Mark(CountBits($00F0));Mark(20);
  {$IFNDEF FPC} EnableInts; {$ENDIF}
  A:=1;B:=2;Swap(A,B);
  WriteLn('counter=',Counter,' high=',HighByte($1234),' a=',A,' b=',B);
  if 4 in Flags then WriteLn('bit 4 set') else WriteLn('bit 4 clear')
end.
