unit servicemanager;
interface
implementation
end.
