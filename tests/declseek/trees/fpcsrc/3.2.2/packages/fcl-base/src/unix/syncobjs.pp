unit syncobjs;
interface
{$macro on}
{$define TLockerMacro:=TLocker}
{$i syncobjh.inc}
implementation
end.
