{ prefs: wrappunct=0 beginend.blockindent=0 breakline=0 }
{ A long statement breaks after its last comma that fits; continuation lines by the wrap indent. }
program P;
begin
  Result := Combine(FirstArgument, SecondArgument, ThirdArgument, FourthArgument, Fifth);
  AVeryLongVariableNameThatPushesTheAssignmentFarRight := Compute(First, Second, Third);
end.
