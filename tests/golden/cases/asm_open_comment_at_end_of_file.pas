{ prefs: defaults }
{ An asm block running into a comment never closed ends the output with the last line. }
begin
asm
{ open
