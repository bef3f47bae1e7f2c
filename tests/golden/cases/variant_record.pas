{ prefs: breakline=0 }
{ Variant part: the first field stays on the label's line, further fields go one level deeper. }
program P;
type
  TShape = record
    Name: string[10];
    case Kind: Byte of
      0: (Radius: Integer);
      1: (Width, Height: Integer; Filled: Boolean)
  end;
begin
end.
