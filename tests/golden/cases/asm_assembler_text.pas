{ prefs: defaults }
{ Inside an asm block every character is assembler text to copy: & before a name, strings in
  double quotes (with an end, a brace or a single quote inside) do not stop the block. }
program P;
const
  Hertz = 1;
var
  w: Word;
procedure Q; assembler;
asm
  mov bx, &Hertz
  mov ax, "ab"
  mov ax, "{"
  mov al, "'"
  mov ax, 'ab'
  db "end"
  mov eax, "end"
end;
begin
  asm
    mov ax, &w
    mov ax, "en"; mov dx, "d}"
  end;
  Q;
end.
