{ prefs: breakline=0 }
{ String literals made of quoted, # and ^ elements keep their spelling; #8 followed by else is two tokens. }
program P;
begin
  if Ok then S := 'ok'#8else S := 'Don''t'#13#10^G;
  C := ^M; D := #$0D#$0A; E := #9'x';
end.
