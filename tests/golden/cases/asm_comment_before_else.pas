{ prefs: breakline=0 }
{ A comment between an asm block's end and else stays where it stands and changes nothing else. }
program P;
var
  x: Integer;
  y: Boolean;
begin
  if y then asm dec x end { c }
  else asm inc x end;
  if y then
    asm
      dec x
    end {asm}
  else asm inc x end;
  if y then asm dec x end
    { on a line of its own }
  else asm inc x end;
  if y then asm dec x end
  else asm inc x end;
end.
