{ prefs: defaults }
{ A unit without initialisation: the rest of the end. line joins it as it stands, and a
  routine heading in the tail is never formatted, even when the run is cut into parts there. }
unit Y;
interface
procedure P;
implementation
procedure P;
begin
end;
end. {done}   old notes:   


procedure Dead; begin x:=1 % end;
   (*-------*)
