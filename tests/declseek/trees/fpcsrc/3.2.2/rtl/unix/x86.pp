unit x86;
interface
function ReadPortB (Port : Longint): Byte;
implementation
end.
