unit LazUtils;
interface
uses LazUTF8;
implementation
end.
