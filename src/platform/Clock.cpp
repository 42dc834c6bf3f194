#include "platform/Clock.h"

#include <optional>

namespace {
std::optional<QDateTime> g_fixed;
}

namespace Clock {
QDateTime now() {
    return g_fixed ? *g_fixed : QDateTime::currentDateTime();
}
void setFixed(const QDateTime& fixed) {
    g_fixed = fixed;
}
void advance(qint64 msecs) {
    if (g_fixed)
        g_fixed = g_fixed->addMSecs(msecs);
}
void reset() {
    g_fixed.reset();
}
} // namespace Clock
