#include "support/Wait.h"

#include <QtCore/qtestsupport_core.h>

bool PumpUntil(const std::function<bool()> &done, int timeoutMs)
{
    // QtCore's own wait, which also runs deleteLater() outside a running loop. A loop that wakes
    // at every posted event runs the web tests thirty times faster, but under load the engine then
    // loses a right-click made just after a load completes, and a navigation made just after one
    // sometimes never reports its end: those races want their own fix before the wait can change.
    return QTest::qWaitFor(done, timeoutMs);
}
