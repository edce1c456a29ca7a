unit x86only;
interface
implementation
end.
