unit Forms;

{$mode objfpc}{$H+}

interface

uses
  Classes, SysUtils, LazUTF8;

type
  TApplication = class;

  TForm = class(TCustomForm)
  end;

  {$i application.inc}

var
  Application: TApplication = nil;

implementation

end.
