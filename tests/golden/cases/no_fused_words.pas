{ prefs: breakline=0 }
{ Two words that no space set separates still get one blank between them. }
library Demo;
exports Run index 1 name 'Run';
begin
end.
