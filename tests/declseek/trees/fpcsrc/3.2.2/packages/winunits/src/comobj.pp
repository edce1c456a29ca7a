unit comobj;
interface
implementation
end.
