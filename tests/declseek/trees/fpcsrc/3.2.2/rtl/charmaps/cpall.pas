unit cpall;
interface
uses cp1252;
implementation
end.
