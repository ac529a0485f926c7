/*
 * Clock::now returns the current local time, unless setSource has installed a function, whose
 * result is returned instead.
 */
#include "clock.h"

namespace {
std::function<QDateTime()> &source()
{
    static std::function<QDateTime()> s;
    return s;
}
}  // namespace

namespace Clock {

QDateTime now()
{
    if (const auto &s = source())
        return s();
    return QDateTime::currentDateTime();
}

void setSource(std::function<QDateTime()> s)
{
    source() = std::move(s);
}

}  // namespace Clock
