/*
 * Measures peak resident growth from /proc/self/status.
 */
#include "support/PeakMemory.h"

#include <cstring>
#include <fstream>
#include <string>

namespace {
qint64 StatusKiB(const char *field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0)
            return std::stoll(line.substr(std::strlen(field)));
    return -1;
}
} // namespace

TPeakMemory::TPeakMemory()
{
    // Writing "5" to clear_refs resets VmHWM to the current resident size, so the peak starts from
    // here.
    std::ofstream("/proc/self/clear_refs") << "5";
    FStartKiB = StatusKiB("VmRSS:");
}

qint64 TPeakMemory::GrowthKiB() const
{
    return StatusKiB("VmHWM:") - FStartKiB;
}
