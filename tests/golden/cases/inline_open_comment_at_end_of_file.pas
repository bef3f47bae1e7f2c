{ prefs: beginend.blockafter=1 }
{ An inline list running into a comment never closed ends the output with the last line,
  with no blank line after it. }
begin
  inline($90 { open

