{ prefs: breakline=0 }
{ A parameter list holding parentheses stays on the heading's line. }
program P;
procedure Walk(N: PNode; V: procedure(M: PNode; D: Integer); D: Integer);
begin
  V(N, D)
end;
begin
end.
