#pragma once

#include <QtGlobal>

// How much this process's peak resident size grew from the object's creation on, for loose
// bounds on what an operation holds at once.
class TPeakMemory {
public:
    TPeakMemory(); // the peak starts again from the size now
    qint64 GrowthKiB() const;

private:
    qint64 FStartKiB;
};
