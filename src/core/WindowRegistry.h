#pragma once
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>

// How a window opens a window of a later subsystem without depending on it: each widget
// library registers openers by window name ("frmSettings", "frmRestoreToNew", ...) at
// start-up; callers open by name. A modal window's opener returns its outcome.
namespace WindowRegistry {
using Opener = std::function<QVariant(const QVariantMap& args)>;
void add(const QString& name, Opener opener);
bool has(const QString& name);
// Opens the named window; an invalid QVariant when no opener is registered.
QVariant open(const QString& name, const QVariantMap& args = {});
void clear();
} // namespace WindowRegistry
