{ prefs: }
{ A Ctrl-Z in mid-file ends the text that is formatted; from it to the end of the file every byte is written unchanged after the formatted text. }
program Ended;
begin
x := 1;
end.
{ an old copy }
program Ended;
  begin   x:=0; end.
