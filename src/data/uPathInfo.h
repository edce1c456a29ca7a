#pragma once

#include "platform/core/TObject.h"

#include <QString>

// The paths the running system uses, computed afresh on every request: in or under the program
// directory, or in the member's folders where FileLocations says so. The data and image
// directories are created when asked for and missing.
class TPathInfo : public TObject {
public:
    QString BinPath() const;
    QString ImagePath() const;
    QString DataPath() const;
    QString DownLoadDataFile() const;
    QString QuestionDataFile() const;
    QString ConfigFile() const;
    QString MessageDataFile() const;
};

extern TPathInfo *PathInfo;
