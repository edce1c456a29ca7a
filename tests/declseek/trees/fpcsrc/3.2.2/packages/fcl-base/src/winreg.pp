unit winreg;
interface
implementation
end.
