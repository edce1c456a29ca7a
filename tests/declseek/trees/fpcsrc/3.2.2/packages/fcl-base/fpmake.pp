{$ifndef ALLPACKAGES}
{$mode objfpc}{$H+}
program fpmake;

uses fpmkunit;

Var
  T : TTarget;
  P : TPackage;
begin
  With Installer do
    begin
{$endif ALLPACKAGES}

    P:=AddPackage('fcl-base');
    P.Version:='3.2.2';
    P.OSes:=AllOSes-[amiga];
    if Defaults.CPU=jvm then
      P.OSes := P.OSes - [java,android];

    P.SourcePath.Add('src');
    P.SourcePath.Add('src/$(OS)');
    P.SourcePath.Add('src/unix',AllUnixOSes);
    P.SourcePath.Add('src/win',AllWindowsOSes);
    P.IncludePath.Add('src');
    P.IncludePath.Add('src/unix',AllUnixOSes);
    P.IncludePath.Add('src/win',AllWindowsOSes);

    T:=P.Targets.AddUnit('contnrs.pp');
      T.ResourceStrings:=true;
    T:=P.Targets.AddUnit('syncobjs');  // src/unix or src/win
    T:=P.Targets.AddUnit('winreg.pp',[win32,win64]);
    T:=P.Targets.AddUnit('x86only.pp',[i386,x86_64],[linux,win64]);
    with P.Targets.AddUnit('servicemanager.pp') do
      begin
        OSes:=[Win32,Win64];
        Dependencies.AddUnit('contnrs');
      end;
    T:=P.Targets.AddUnit('buildbase.pp');
    T.Install:=false; // only the package's own build uses it
{$IFDEF VER2_6}
    T:=P.Targets.AddUnit('oldcompiler.pp');
{$ENDIF}
    if Defaults.OS=win64 then
      begin
      T:=P.Targets.AddUnit('win64only.pp');
      end;

{$ifndef ALLPACKAGES}
    Run;
    end;
end.
{$endif ALLPACKAGES}
