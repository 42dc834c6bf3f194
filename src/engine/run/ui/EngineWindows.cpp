/*
 * Registers the progress window in three places: a view factory that gives each frmProcessingLogic
 * its frmProcessing widget, a registry entry that starts a manual run through the scheduler, and a
 * form loader that builds and translates a window without logic.
 */
#include "engine/run/ui/EngineWindows.h"

#include "core/WindowRegistry.h"
#include "core/modLanguageForms.h"
#include "engine/run/frmProcessingLogic.h"
#include "engine/run/ui/frmProcessing.h"
#include "engine/schedule/RunScheduler.h"

namespace EngineWindows {

void registerAll() {
    ProgressWindow::setViewFactory([](frmProcessingLogic& logic) { return new frmProcessing(&logic); });
    WindowRegistry::add(QStringLiteral("frmProcessing"), [](const QVariantMap&) -> QVariant {
        RunScheduler* scheduler = RunScheduler::instance();
        // Opens nothing when there is no scheduler or a run is already active.
        if (!scheduler || RunScheduler::runActive())
            return false;
        scheduler->mnuFileExecute_Click();
        return true;
    });
    modLanguages::RegisterFormLoader(QStringLiteral("frmProcessing"),
                                     []() -> std::unique_ptr<TranslatableWindow> {
                                         // Without logic the window connects no buttons and only
                                         // shows its translated texts.
                                         auto window = std::make_unique<frmProcessing>(nullptr);
                                         window->translate();
                                         return window;
                                     });
}

} // namespace EngineWindows
