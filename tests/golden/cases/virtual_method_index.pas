{ prefs: breakline=0 }
{ A virtual method with an index: virtual, one blank, the index. }
program P;
type
  TWin = object
    procedure Paint; virtual 100;
    procedure Key(Code: Word); virtual   $20;
  end;
begin
end.
