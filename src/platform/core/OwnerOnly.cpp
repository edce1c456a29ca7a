/*
 * Leaves a file alone when only its owner, or the current user, may read or write it; otherwise
 * sets owner read and write alone.
 */
#include "platform/core/OwnerOnly.h"

#include <QFile>

bool RestrictToOwner(const QString &fileName)
{
    constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const QFileDevice::Permissions now = QFile::permissions(fileName);
    if ((now & ~(ownerOnly | QFileDevice::ReadUser | QFileDevice::WriteUser)) == 0)
        return true;
    return QFile::setPermissions(fileName, ownerOnly);
}
