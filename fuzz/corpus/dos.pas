program Dos;
	var S:string;
{ café }
begin
	S:='naïve';
	WriteLn(S)
end.
