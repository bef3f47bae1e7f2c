{ prefs: breakline=0 }
{ An asm block inside a routine: relative indentation kept, a blank line becomes blanks, end; ends it. }
program P;
procedure Beep;
begin
      asm
        MOV AX, 1

        INT 21h
      end;
  X := 1;
end;
begin
end.
