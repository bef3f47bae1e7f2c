{ Ledger: a small bookkeeping program.  Sample source for PASTEL;
  its layout is deliberately untidy. }
PROGRAM Ledger;
  USES Crt;

label 10,   99;

CONST MaxEntries=20;   Title:string[20]='Household ledger';
   Months:array[1..3] of string[3]=('Jan','Feb','Mar');
 Origin:record Year,Month:Integer end=(Year:1992;Month:1);

type TKind=(Income,Expense,Transfer);
     TAmount=LongInt;
  TEntry=record
    Day:Byte;  Amount:TAmount;
    case Kind:TKind of
      Income:(Source:string[12]);
      Expense:(Payee:string[12];Category:Char);
      Transfer:(FromAcct,ToAcct:Word)
  end;
  TBook=array[1..MaxEntries] of TEntry;

VAR Book:TBook;Count,I:Integer;  Total:TAmount;
    Ch:Char;

procedure Report(Which:TKind);forward;

Procedure AddEntry(D:Byte;A:TAmount;K:TKind);
  procedure Fail(const Msg:string);
  begin WriteLn('Cannot add: ',Msg) end;
begin
  if Count>=MaxEntries then begin Fail('book is full'); exit end;
  Inc(Count);
  with Book[Count] do begin
  Day:=D;Amount:=A;Kind:=K;
    case K of
      Income: Source:='salary';
      Expense:begin Payee:='grocer';Category:='F' end;
    else
      begin FromAcct:=1; ToAcct:=2 end
    end
  end
end;

function Sum(K:TKind):TAmount;
var S:TAmount;J:Integer;
begin S:=0;
  J:=1;
  while J<=Count do
  begin
    if Book[J].Kind=K then S:=S+Book[J].Amount;   J:=J+1
  end;
    Sum:=S
end;

procedure Report(Which:TKind);
const Names:array[TKind] of string[8]=('income','expense','transfer');
BEGIN
  Write(Names[Which]:10,' ');WriteLn(Sum(Which):8)
END;

function Balance:TAmount;
  function Signed(const E:TEntry):TAmount;
  begin
    if E.Kind=Income then Signed:=E.Amount
    else if E.Kind=Expense then Signed:=-E.Amount
    else Signed:=0
  end;
var K:Integer;B:TAmount;
begin
  B:=0;
  for K:=1 to Count do B:=B+Signed(Book[K]);
  Balance:=B
end;

begin
  Count:=0;Total:=0;
  WriteLn(Title,' ',Months[Origin.Month],' ',Origin.Year);
  AddEntry(1,2500,Income);AddEntry(3,120,Expense);
  AddEntry(4,300,Transfer);
  I:=0;
  repeat
    I:=I+1;
    if I>Count then goto 10;
    Total:=Total+Book[I].Amount
  until I=Count;
10:
  for Ch:='a' to 'c' do
    case Ch of
    'a':Report(Income);'b':Report(Expense);
    'c':  Report(Transfer)
    end;
  WriteLn('Balance: ',Balance:8,'  turnover: ',Total);
  if Total<0 then goto 99;
  WriteLn('done');
99:
END.
