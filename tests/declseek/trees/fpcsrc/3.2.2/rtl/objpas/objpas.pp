{$mode objfpc}
unit objpas;
interface
type
  TObjPasThing = Integer;
implementation
end.
