{ prefs: breakline=0 }
{ external with its arguments; far, near, export; a second directive of that group is a line of its own. }
program P;
procedure Ext1; external 'MYLIB' index 5;
function Ext2(X: Integer): Integer; far; external 'MYLIB' name 'Ext2';
procedure Cb; far; export;
begin
end;
procedure Nb; near; begin end;
begin
end.
