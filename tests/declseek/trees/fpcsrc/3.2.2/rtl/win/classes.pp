unit Classes;
interface
type
  TWinOnly = class
  end;
implementation
end.
