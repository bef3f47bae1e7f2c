{ prefs: breakline=0 }
{ with keeps its statement at its own level; for and while indent theirs (loops row). }
program P;
begin
  with R do begin A := 1; B := 2 end;
  for I := 1 to 10 do begin Sum := Sum + I; Write(I) end;
  while I > 0 do Dec(I);
end.
