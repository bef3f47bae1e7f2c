{ prefs: defaults }
{ A constant's value that runs into the end of the file. }
program P;
const
  Limit = 10 +
