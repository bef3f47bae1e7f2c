{ prefs: leftm=2 }
{ The interface part is copied unchanged (trailing blanks removed, margin added). }
unit Shapes;   
interface
  uses   Dos;
type TPoint=record X,Y:Integer end;   
procedure   Show(P:TPoint);
implementation
procedure Show(P:TPoint);
begin
WriteLn(P.X)
end;
end.
