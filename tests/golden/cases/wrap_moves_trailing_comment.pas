{ prefs: breakline=0 }
{ second-run: differs because the comment that wrapping moved onto a continuation line then starts its line }
program P;
begin
  Result := Combine(FirstArgument, SecondArgument, ThirdArgument); { note that wraps }
end.
