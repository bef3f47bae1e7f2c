{ prefs: defaults }
{ Only comments and blank lines after the end. (a comment still open, too): formatted as ever. }
program C;
begin
  x := 1;
end.
   { note }

(* more *) // and more
{ never closed
x := 1;
