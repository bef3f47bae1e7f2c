{ prefs: breakline=0 }
{ Empty variants, the last one directly before the record's end. }
program P;
type
  TTag = record
    case Kind: Byte of
      0: ();
      1: (Value: Integer);
      2: ()
  end;
  TNext = Integer;
begin
end.
