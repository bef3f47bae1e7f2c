{ prefs: leftm=4 }
{ Under a left margin the lines after the first of a comment stay as they stand,
      so that the output is its own formatting:

  a blank line in a comment stays one blank. }
begin
  x := 1; { note
      more
  end of note }
  (* a comment
	  with a TAB
        indented *) y := 2;
end.
