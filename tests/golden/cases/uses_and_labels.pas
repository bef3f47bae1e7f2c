{ prefs: breakline=0 }
{ A uses clause naming several units is one entry; a label list; a name label before a statement. }
program P;
uses Dos,   Crt,Strings;
label 1, Done;
begin
  goto Done;
  Done:
end.
