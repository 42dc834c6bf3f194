/*
 * Keeps a process-wide map from window name to opener. add replaces any opener of the same name,
 * and open calls a copy of the stored opener.
 */
#include "core/WindowRegistry.h"

#include "core/Globals.h"

#include <QHash>

namespace {
QHash<QString, WindowRegistry::Opener>& openers() {
    static QHash<QString, WindowRegistry::Opener> map;
    return map;
}
} // namespace

namespace WindowRegistry {
void add(const QString& name, Opener opener) {
    openers().insert(name, std::move(opener));
}
bool has(const QString& name) {
    return openers().contains(name);
}
QVariant open(const QString& name, const QVariantMap& args) {
    const auto it = openers().constFind(name);
    // An empty std::function stored under a name counts as absent, so open returns an invalid
    // QVariant rather than calling it.
    if (it == openers().constEnd() || !*it)
        return {};
    const Opener opener = *it; // a copy: the opener may register or clear windows itself
    return opener(args);
}
void clear() {
    openers().clear();
}
} // namespace WindowRegistry
