#pragma once

#include <QString>

// Narrows an existing file that holds a secret to its owner alone (read and write, 0600 on Unix).
// True when nobody else may read it afterwards.
bool RestrictToOwner(const QString &fileName);
