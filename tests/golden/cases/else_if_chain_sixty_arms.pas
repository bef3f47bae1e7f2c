{ prefs: breakline=0 }
{ A chain of sixty else-if arms goes one step deeper at each else, as a short chain does. }
program P;
begin
  if X = 0 then Y := 0
  else if X = 1 then Y := 1
  else if X = 2 then Y := 2
  else if X = 3 then Y := 3
  else if X = 4 then Y := 4
  else if X = 5 then Y := 5
  else if X = 6 then Y := 6
  else if X = 7 then Y := 7
  else if X = 8 then Y := 8
  else if X = 9 then Y := 9
  else if X = 10 then Y := 10
  else if X = 11 then Y := 11
  else if X = 12 then Y := 12
  else if X = 13 then Y := 13
  else if X = 14 then Y := 14
  else if X = 15 then Y := 15
  else if X = 16 then Y := 16
  else if X = 17 then Y := 17
  else if X = 18 then Y := 18
  else if X = 19 then Y := 19
  else if X = 20 then Y := 20
  else if X = 21 then Y := 21
  else if X = 22 then Y := 22
  else if X = 23 then Y := 23
  else if X = 24 then Y := 24
  else if X = 25 then Y := 25
  else if X = 26 then Y := 26
  else if X = 27 then Y := 27
  else if X = 28 then Y := 28
  else if X = 29 then Y := 29
  else if X = 30 then Y := 30
  else if X = 31 then Y := 31
  else if X = 32 then Y := 32
  else if X = 33 then Y := 33
  else if X = 34 then Y := 34
  else if X = 35 then Y := 35
  else if X = 36 then Y := 36
  else if X = 37 then Y := 37
  else if X = 38 then Y := 38
  else if X = 39 then Y := 39
  else if X = 40 then Y := 40
  else if X = 41 then Y := 41
  else if X = 42 then Y := 42
  else if X = 43 then Y := 43
  else if X = 44 then Y := 44
  else if X = 45 then Y := 45
  else if X = 46 then Y := 46
  else if X = 47 then Y := 47
  else if X = 48 then Y := 48
  else if X = 49 then Y := 49
  else if X = 50 then Y := 50
  else if X = 51 then Y := 51
  else if X = 52 then Y := 52
  else if X = 53 then Y := 53
  else if X = 54 then Y := 54
  else if X = 55 then Y := 55
  else if X = 56 then Y := 56
  else if X = 57 then Y := 57
  else if X = 58 then Y := 58
  else if X = 59 then Y := 59
  else Y := -1;
end.
