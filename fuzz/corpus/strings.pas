program Strings;
const CrLf=#13#10; Bell=^G; Hex=#$0D#$0A; Mixed='Don''t'#13#10^G;
type PRec=^TRec; TRec=record X:Integer end;
var S:string; P:PRec; C:Char; R:Real;
begin
  S:='It''s';C:=^M;
  P^.X:=1..10;
  R:=1.5e-3+1E+5+$FF;
  S:='unterminated
  ;S:='a'#9'b'
end.
