{ The system unit of this target }
Unit System;

interface

{$i systemh.inc}
{$i sysnr.inc}
{$I+}
{$i %FPCVERSION%}

implementation

{$i sysos.inc}

end.
