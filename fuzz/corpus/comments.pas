{$I+,R-} program Comments; // a line comment
(* a paren-star comment
   over two lines *)
var A:Integer; { trailing } B:Integer;
(*)
{ a { does not nest }
(* a } inside *)
(*-----*)
{+e}
   kept    as    it    is
{-e}
begin
  A:=1; { one }  (* two *) B:=A  // three
    { a comment
          indented oddly
  }
end.
