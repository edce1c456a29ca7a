{$mode objfpc}
unit Classes;

interface

uses
  sysutils,
  types;

{$i classesh.inc}

implementation

uses
  SysUtils;

end.
