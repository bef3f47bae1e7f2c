{ prefs: skipinterface=0 breakline=0 }
{ A comment between the unit's final end and its full stop. }
unit U;
interface
implementation
end (* of unit *).
