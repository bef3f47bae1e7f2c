{ prefs: defaults }
{ A unit without implementation: with the interface skip the whole rest is copied. }
unit Empty;
interface
  const   Answer=42;
end.
