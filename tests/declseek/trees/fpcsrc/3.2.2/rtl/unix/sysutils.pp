{$mode objfpc}
unit sysutils;

interface

uses
  Unix, errors, sysconst;

{ Include platform independent declarations }
{$i sysutilh.inc}

// {$i commented.inc}
const
  IncludeText = '{$i notadirective.inc}';

implementation

(*$i sysutils.inc*)

end.
