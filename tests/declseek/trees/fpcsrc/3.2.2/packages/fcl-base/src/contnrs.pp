unit contnrs;
interface
uses SysUtils, Classes;
type
  TFPObjectList = class(TObject)
  end;
  TFPHashList<T> = class
  end;
	TTabbed = record
	end;
implementation
end.
