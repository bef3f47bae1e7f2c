{ prefs: defaults }
{ A file holding only comments comes out as those comments. }
   (* second
      comment over
   three lines *)
     { last }
