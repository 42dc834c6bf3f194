#pragma once
#include "core/modLanguageControls.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

// The windows whose texts the language-file writer collects. Each subsystem registers a
// loader for its windows at start-up (and its tests, where they need it); a loader builds
// the window without showing it, runs its load (which translates it) and hands it over.
// The writer releases the windows when it is done.
namespace modLanguages {

using FormLoader = std::function<std::unique_ptr<TranslatableWindow>()>;

// The windows the writer loads, in the order it loads and lists them.
const QStringList& WriterFormNames();

// Sets (or replaces) the loader of a window; a name the writer does not list is refused.
bool RegisterFormLoader(const QString& formName, FormLoader loader);
void UnregisterFormLoader(const QString& formName);
bool HasFormLoader(const QString& formName);

// Loads every registered window of WriterFormNames(), in that order; windows without a
// loader, and loaders that fail or give nothing, are passed over.
std::vector<std::unique_ptr<TranslatableWindow>> LoadAllForms();

} // namespace modLanguages
