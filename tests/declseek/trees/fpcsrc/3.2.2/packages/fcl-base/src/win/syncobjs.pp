unit syncobjs;
interface
type
  TWinCriticalSection = class
  end;
implementation
end.
