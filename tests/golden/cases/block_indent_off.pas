{ prefs: loops.blockindent=0 subprograms.blockindent=0 declarations.blockindent=0 caseblock.blockindent=0 beginend.blockindent=0 subprograms.blockbefore=0 subprograms.blockafter=0 declarations.blockbefore=0 declarations.blockafter=0 breakline=0 }
{ Block rows with no indentation and no blank lines; a structured constant still indents. }
program P;
var I: Integer;
const A: array[1..2] of Integer = (1, 2);
procedure Q;
begin
  for I := 1 to 3 do
    case I of
      1: begin WriteLn end;
    end;
end;
begin
  repeat I := I - 1 until I = 0;
end.
