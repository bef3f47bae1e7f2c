(* TextStat: counts letters, words and lines of a text typed in.
   Sample source for PASTEL. *)
program TextStat;

const
  Letters=['A'..'Z','a'..'z'];Digits=['0'..'9'];
  Blank=' ';  CrLf=#13#10;

type
  TCounts=array['a'..'z'] of Word;
  TStats=record
    Lines,Words,Chars:LongInt;
    Counts:TCounts
  end;

var Stats:TStats;Line:string;Done:Boolean;

procedure Clear(var S:TStats);
var C:Char;
begin
  with S do begin Lines:=0;Words:=0;Chars:=0;
    for C:='a' to 'z' do Counts[C]:=0 end
end;

function LowerOf(C:Char):Char;
begin
  if (C>='A') and (C<='Z') then LowerOf:=Chr(Ord(C)+32) else LowerOf:=C
end;

procedure Scan(const L:string;var S:TStats);
var I:Integer;InWord:Boolean;C:Char;
begin
  InWord:=False;
  Inc(S.Lines);
  for I:=1 to Length(L) do begin
    C:=L[I];Inc(S.Chars);
    if C in Letters then
    begin
      C:=LowerOf(C);Inc(S.Counts[C]);
      if not InWord then begin Inc(S.Words);InWord:=True end
    end
    else if C in Digits then InWord:=True
    else InWord:=False
  end
end;

procedure Show(const S:TStats);
var C:Char;Col:Integer;
begin
  WriteLn('lines ',S.Lines,', words ',S.Words,', characters ',S.Chars);
  Col:=0;
  for C:='z' downto 'a' do
    if S.Counts[C]>0 then
    begin
      Write(C,'=',S.Counts[C]:3,Blank);Inc(Col);
      if Col mod 8=0 then WriteLn
    end;
  if Col mod 8<>0 then WriteLn;
  Write('end of report',CrLf)
end;

begin
  Clear(Stats);Done:=False;
  WriteLn('Type lines of text; an empty line ends.');
  while not Done do
  begin
    ReadLn(Line);
    if Line='' then Done:=True else Scan(Line,Stats)
  end;
  Show(Stats)
end.
