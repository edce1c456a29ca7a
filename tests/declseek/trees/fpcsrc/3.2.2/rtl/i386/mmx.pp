unit mmx;
interface
type
  TMmxOnly = record
  end;
implementation
end.
