{ prefs: beginend.blockindent=0 breakline=0 }
{ Wrap to Punctuation: continuation aligned after the first := when it lies within reach. }
program P;
begin
  Result := Combine(FirstArgument, SecondArgument, ThirdArgument, FourthArgument, Fifth);
  AVeryLongVariableNameThatPushesTheAssignmentFarRight := Compute(First, Second, Third);
end.
