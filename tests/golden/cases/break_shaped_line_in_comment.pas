{ prefs: }
{ A line shaped like a break line inside a brace comment is comment text: it is kept.
(*-----*)
  and so is the rest }
(* In a paren-star comment such a line is its last, as its closing bracket ends the comment:
(*-----*)
program Table;
{ a table:
(*-----*)
  row }
begin
  { two:
    (*-------*)
    (*---*) }
  x := 1;
end.
