{ prefs: beginend.blockindent=0 breakline=0 }
{ At level 3 a line of 74 characters fits exactly; one more character wraps it. }
program P;
begin
  for I := 1 to 2 do for J := 1 to 2 do for K := 1 to 2 do begin
    Sum := Sum + Values[I] * Weights[J] + Offsets[K] - Correct[I, J] + Bias12;
    Sum := Sum + Values[I] * Weights[J] + Offsets[K] - Correct[I, J] + Bias1234
  end
end.
