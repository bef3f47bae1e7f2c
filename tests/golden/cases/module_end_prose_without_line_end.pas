{ prefs: defaults }
{ Prose after the end., with characters the scanner refuses and no last line end. }
program Demo; begin end.
That's it!  Don't forget to call Init first -- it's 100% "safe".