{ prefs: breakline=0 }
{ Default case rules: reserved words lower case, identifiers as written, GOTO and the four control words upper case. }
PROGRAM P;
LABEL 1;
BEGIN X := 1; Goto 1; 1: Exit; Halt(1); Break; CONTINUE END.
