unit Dialogs;
interface
type
  TDialog = object
  end;
implementation
end.
