{ prefs: subprograms.blockbefore=0 breakline=0 }
{ A blank line asked for while text is pending only ends that line. }
program P;
function F: Integer; assembler;
asm
  MOV AX, 1
end;
begin
end.
