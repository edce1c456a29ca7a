unit Gtk2Int;
interface
type
  TGtk2WidgetSet = class
    {$i gtk2winapih.inc}
  end;
implementation
end.
