{ prefs: identcase=9 reservedcase=7 upcasegoto=0 breakline=0 }
{ A case mode outside Upper, Lower, Cap and As is behaves like As is. }
PROGRAM Mixed_Case;
BEGIN
  Goto_Label := EXIT;
END.
