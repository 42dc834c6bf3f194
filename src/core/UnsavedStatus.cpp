#include "core/UnsavedStatus.h"

#include "core/Globals.h"

#include <QHash>

namespace UnsavedStatus {
namespace {
QHash<QString, QString>& kept() {
    static QHash<QString, QString> k;
    return k;
}
void clearAll() {
    kept().clear();
}
const bool registered = (RegisterProcessStateReset(clearAll), true);
} // namespace

void keep(const QString& setName, const QString& status) {
    kept().insert(setName, status);
}

void drop(const QString& setName) {
    kept().remove(setName);
}

QString of(const QString& setName) {
    return kept().value(setName);
}

} // namespace UnsavedStatus
