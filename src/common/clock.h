#pragma once
// The time used for backup folder and report names; tests fix it.
#include <QDateTime>
#include <functional>

namespace Clock {
QDateTime now();
// Installs a time source; an empty function restores the system clock.
void setSource(std::function<QDateTime()> source);
}  // namespace Clock
