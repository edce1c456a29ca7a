unit oldcompiler;
interface
implementation
end.
