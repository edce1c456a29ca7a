unit LCL;
interface
uses Interfaces;
implementation
end.
