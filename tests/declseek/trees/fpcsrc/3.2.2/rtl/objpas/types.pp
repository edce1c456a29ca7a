{$MODE OBJFPC}
unit Types;
interface
uses SysUtils;
type
  TPoint  =
    packed record
      X, Y: Longint;
    end;

  TRect =
    packed record
      Left, Top, Right, Bottom: Longint;
    end;
implementation
end.
