unit Interfaces;
interface
type
  TWin32WidgetSet = class
  end;
implementation
end.
