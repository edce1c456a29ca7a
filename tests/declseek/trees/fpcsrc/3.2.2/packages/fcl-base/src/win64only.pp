unit win64only;
interface
implementation
end.
