{ prefs: defaults }
{ A second program after the first one's end. is text the compiler never reads. }
program A; begin writeln('a') end.
program B; begin writeln('b') end.
