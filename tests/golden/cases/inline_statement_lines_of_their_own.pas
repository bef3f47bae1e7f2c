{ prefs: defaults }
{ An inline statement whose machine-code lines stand on lines of their own ends its line at its
  own level: the ")" does not wait for the routine's end, and a second run leaves the lines
  where the first put them. }
procedure fillWord(var dest; count, data: Word);
begin
  Inline(
    $C4/$BE/dest/          { les di, dest[bp] }
    $F3/$AB                { rep stosw }
  )
end;

procedure branches(b: Boolean; n: Integer);
begin
  if b then
    inline(
      $90/
      $90)
  else
    inline(
      $FA/
      $FB
    );
  case n of
    1: inline(
         $90/
         $90);
    2: n := 0;
  end;
  repeat
    inline(
      $90
    )
  until b;
  inline(
    $90);
  n := 1
end;

begin end.
