unit LazUTF8;
interface
function UTF8Length(const s: string): PtrInt;
implementation
end.
