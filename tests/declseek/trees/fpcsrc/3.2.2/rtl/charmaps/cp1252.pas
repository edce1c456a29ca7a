unit cp1252;
interface
implementation
end.
