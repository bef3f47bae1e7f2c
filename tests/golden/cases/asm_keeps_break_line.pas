{ prefs: defaults }
{ A break line inside an asm block is copied with the block. }
begin
asm
  mov ax,1
(*------*)
end;
end.
