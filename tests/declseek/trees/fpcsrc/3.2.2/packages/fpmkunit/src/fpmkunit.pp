{$mode objfpc}
unit fpmkunit;

interface

Type
  TOS=(osNone,linux,win32,win64,freebsd,darwin,java,android,amiga,qnx);
  TCPU=(cpuNone,i386,x86_64,arm,jvm);

Const
  // The sets packages name their targets by.
  AllOSes = [Low(TOS)..High(TOS)];
  AllCPUs = [Low(TCPU)..High(TCPU)];
  AllUnixOSes  = [Linux,FreeBSD,Darwin,QNX,Android];
  AllBSDOSes      = [FreeBSD,Darwin];
  AllWindowsOSes  = [Win32,Win64];
  AllAmigaLikeOSes = [Amiga];

implementation

end.
