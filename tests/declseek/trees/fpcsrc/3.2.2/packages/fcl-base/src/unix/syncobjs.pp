unit syncobjs;
interface
{$i syncobjh.inc}
implementation
end.
