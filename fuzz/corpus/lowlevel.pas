program LowLevel;
{$IFNDEF FPC}
procedure Cli;inline($FA);
{$ENDIF}
type TProc=procedure(Code:Word);
var Counter:Word;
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
procedure Tick(Code:Word);far;begin Inc(Counter,Code) end;
procedure Reset;near;begin Counter:=0 end;
procedure Handler;interrupt;begin end;
procedure Noop;external 'lib' index 5;
begin
  asm mov ax,1; end;
  Counter:=CountBits($FF)
end.
