unit Dialogs;
interface
uses Forms;
procedure ShowMessage(const aMsg: string);
implementation
end.
