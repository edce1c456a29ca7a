unit buildbase;
interface
implementation
end.
