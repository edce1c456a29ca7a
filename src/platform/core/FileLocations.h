#pragma once

#include <QString>

// Where the client's files live; every path ends with "/".
//
// Portable: everything in the program directory, as a build tree, a portable copy or Windows has it.
// Per member: an installed copy (its executable in PREFIX/bin beside PREFIX/share/talvik), or one
// whose program directory this user may not write, keeps the member's files in the XDG folders:
// Config.dat in $XDG_CONFIG_HOME/Talvik, Data/ in $XDG_DATA_HOME/Talvik, Log.txt in
// $XDG_STATE_HOME/Talvik, each created owner-only when missing. The installed layout is told by the
// folders, not by the permissions: root may write /usr/bin.
namespace FileLocations {

enum class TLayout { Portable, PerMember };

bool Installed();
TLayout Layout();

// The files the package ships, read-only: the default Config.dat and the .udl links.
QString SharedPath();
// The unit finder library.
QString LibraryPath();
// The folder of Config.dat.
QString ConfigPath();
// The folder that holds Data/; a .udl link's relative Data Source resolves against it.
QString DataRoot();
// The folder of Log.txt.
QString StatePath();

// Config.dat; a member's first start copies the shipped default there, later upgrades leave it.
QString ConfigFile();
QString LinkFile(const QString &name);

} // namespace FileLocations
