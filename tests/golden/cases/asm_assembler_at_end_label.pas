{ prefs: breakline=0 }
{ An assembler function: the asm body at the heading's level; a jump to @End does not end the block. }
program P;
function Count(W: Word): Integer; assembler;
asm
        XOR CX, CX
@Loop:  TEST AX, AX
        JZ @End
        JMP @Loop
@End:   MOV AX, CX
end;
begin
end.
