{ prefs: defaults }
{ An enumerated type written inside set of formats like any other field type: in a record
  field, in a variant part, in a variable, in a type and in a typed constant. }
program P;
type
  R = record
    f: set of (a1, a2);
    n: Byte;
  end;
  V = record
    case Integer of
      1: (g: set of (c1, c2));
      2: (h: Byte; k: set of (d1, d2));
  end;
  T = set of (e1, e2);
const
  Start: set of (f1, f2) = [f1];
var
  s: set of (b1, b2);
  m: Byte;
begin
  s := [b1];
end.
