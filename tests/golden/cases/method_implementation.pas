{ prefs: defaults }
{ A method with a qualified name and parameters: break line, heading on one line, body one level deeper. }
program P;
type
  TItem = object
    Count: Integer;
    procedure Add(N: Integer; var Total: LongInt);
  end;
procedure TItem.Add(N: Integer; var Total: LongInt);
begin
  Inc(Count, N); Total := Total + N
end;
begin
end.
