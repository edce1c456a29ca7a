{$ifndef ALLPACKAGES}
program fpmake;
uses fpmkunit;
begin
  With Installer do
    begin
{$endif ALLPACKAGES}
    P:=AddPackage('fv');
    P.OSes := AllUnixOSes+AllWindowsOSes-[qnx];
    P.SourcePath.Add('src');
    P.IncludePath.Add('src');
    T:=P.Targets.AddUnit('dialogs.pas');
{$ifndef ALLPACKAGES}
    Run;
    end;
end.
{$endif ALLPACKAGES}
