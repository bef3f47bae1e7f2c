{ prefs: breakline=0 }
{ Case arms: a simple statement stays on the label's line, one starting with a reserved word goes deeper. }
program P;
begin
  case Ch of
    'a', 'b': X := 1;
    'c': begin X := 2; Y := 3 end;
    'd'..'f': if X > 0 then Y := 0;
    'g': Y := 5
  else
    X := 0; Y := 1
  end;
end.
