{ prefs: breakline=0 }
{ A labelled statement as a case arm or as a then or else branch: the label ends its line, as
  it does in a block, and the statement it labels belongs to the arm or the branch. }
program P;
label Err, Again, Skip, Last, Done, 0, 1, 2;
var
  x, y: Integer;
begin
  case x of
    1: 0: case y of
            0: x := 1;
          end;
    2: 1: x := 2;
    3: 2: Again: begin x := 3 end;
  end;
  if x = 1 then
Err: y := 1
  else
    y := 2;
  if y = 2 then x := 1 else Skip: x := 3;
  if x = 3 then Last: else y := 3;
  if x = 4 then Done:;
  goto Err;
end.
