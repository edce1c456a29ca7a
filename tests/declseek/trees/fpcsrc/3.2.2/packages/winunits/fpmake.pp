{$ifndef ALLPACKAGES}
program fpmake;
uses fpmkunit;
begin
  With Installer do
    begin
{$endif ALLPACKAGES}
    P:=AddPackage('winunits');
    P.OSes:=AllWindowsOSes;
    P.SourcePath.Add('src');
    T:=P.Targets.AddUnit('comobj.pp');
{$ifndef ALLPACKAGES}
    Run;
    end;
end.
{$endif ALLPACKAGES}
