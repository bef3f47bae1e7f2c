program Faults;
begin
  if A then B else C;
  begin X:=1 else Y:=2 end;
  Z := } ;
end.
