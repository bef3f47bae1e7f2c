{ prefs: defaults }
{ After the end of a record type in a variable declaration, absolute continues the declaration
  up to its ';': the rest comes out as after a record that ends with "end;". }
program P;
var
  W: Word;
  WM: record
    x, y: Byte;
  end absolute W;
  L: array [1..2] of record
    lo, hi: Byte;
  end absolute W;
  n: Integer;
procedure Q;
var
  Local: record
    a: Byte;
  end absolute n;
begin
  Local.a := 0;
end;
begin
  WM.x := 1;
  L[1].lo := WM.y;
  Q;
end.
