{ prefs: wrappunct=0 beginend.blockindent=0 breakline=0 }
{ Without a comma the break goes before the last token start that fits and is no closing symbol. }
program P;
begin
  Total := Alpha + Beta + Gamma + Delta + Epsilon + Zeta + Theta + Iota + Kappa + Lambda;
  Total := Alpha + Beta + Gamma + Delta + Epsilon + Zeta + Theta + Iota + Kappa12 + Lambda;
end.
