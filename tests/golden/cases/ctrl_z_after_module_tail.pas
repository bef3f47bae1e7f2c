{ prefs: }
{ A Ctrl-Z after the text that follows a module end: that text is copied as it stands, then the bytes from the Ctrl-Z on. }
program Ended;
begin
x := 1;
end.
notes  
 more notes
