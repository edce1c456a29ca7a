unit Interfaces;
interface
uses Gtk2Int;
implementation
end.
