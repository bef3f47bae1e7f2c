{ prefs: defaults }
{ A wrap that would leave a break-shaped comment alone takes the next break down. }
begin
  f(AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA, BBBBBBBBBB, CCCCCCCCCC, (*-----*)
  );
end.
