// The main window's file pane with a large set, in the real window (offscreen): the refill
// that a load of the set does, and the one the run does after each destination, once the
// user has clicked the pane's column header (the rows sorted) against the same refill
// without a click (the widget doing nothing but insert the rows in their order).
//
//   bench_file_pane [--rows 20000] [--rounds 3] [--dir PARENT]
//
// The set lists --rows files of its own (empty, in folders of 100).
#include "WidgetBench.h"

#include "core/BackupSet.h"
#include "core/DefaultMessages.h"
#include "core/Globals.h"
#include "core/RunWriteBack.h"
#include "core/frmMainLoadBackup.h"
#include "core/modGeneralWriteProject.h"
#include "core/modQuillet.h"
#include "core/modSettings.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/ui/MainWindowWindows.h"
#include "mainwindow/ui/frmMainWindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileIconProvider>
#include <QHeaderView>
#include <QTreeWidget>

#include <cstdio>

using namespace bench;

namespace {

const QString kSet = QStringLiteral("Large Set");

// rows empty files in folders of 100; their paths in order.
QStringList makeFiles(const QString& dir, int rows) {
    QStringList paths;
    for (int i = 0; i < rows; ++i) {
        const QString folder = dir + QStringLiteral("/g%1").arg(i / 100, 3, 10, QLatin1Char('0'));
        if (i % 100 == 0)
            QDir().mkpath(folder);
        const QString path = folder + QStringLiteral("/file%1.txt").arg(i, 6, 10, QLatin1Char('0'));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return {};
        paths << path;
    }
    return paths;
}

} // namespace

int main(int argc, char** argv) {
    useOffscreenUnlessChosen();
    QApplication app(argc, argv);
    const Args args(app.arguments(), {"--dir", "--rows", "--rounds"}, {});
    if (!args.ok()) {
        std::fprintf(stderr, "%s\nusage: bench_file_pane [--rows N] [--rounds N] [--dir PARENT]\n",
                     qPrintable(args.error()));
        return 2;
    }
    const int rows = int(std::clamp<qint64>(args.number("--rows", 20000), 1, 1000000));
    const int rounds = int(std::clamp<qint64>(args.number("--rounds", 3), 1, 100));

    WorkFolder work(QStringLiteral("file-pane"), args.text("--dir"));
    if (!work.isValid()) {
        std::fprintf(stderr, "cannot make a work folder\n");
        return 1;
    }
    Table table;
    table.line(QStringLiteral("Making a set of %1 files in %2 ...").arg(rows).arg(work.path()));
    const QStringList files = makeFiles(work.filePath(QStringLiteral("files")), rows);
    if (files.size() != rows) {
        std::fprintf(stderr, "cannot write the files\n");
        return 1;
    }

    // The program as a user who has started it before: identity, messages, language.
    modQuillet::LoadProductIdentity();
    modLanguages::LoadDefaultMessages();
    const QString settings = QStringLiteral("Settings");
    modSettings::SaveUserSetting(AppProductName, settings, QStringLiteral("Language"),
                                 QStringLiteral("English"));
    modSettings::SaveUserSetting(AppProductName, settings, QStringLiteral("showHelp"), QStringLiteral("0"));
    MainWindowWindows::registerAll();
    BackupSet set;
    set.ItemName = kSet;
    set.Include = QStringLiteral("*.*");
    set.DestCount = 1;
    set.RotationType = 1;
    set.Destinations[1].Type = 1;
    set.Destinations[1].LocalFolder = work.filePath(QStringLiteral("backups"));
    if (!modGeneral::WriteProject(set, files)) {
        std::fprintf(stderr, "cannot write the set\n");
        return 1;
    }

    frmMainWindow window;
    window.loadAndShow();
    QApplication::processEvents();
    QTreeWidget* pane = window.lstBackupFiles;
    if (pane->topLevelItemCount() != rows) {
        std::fprintf(stderr, "the pane shows %d rows, not %d\n", pane->topLevelItemCount(), rows);
        return 1;
    }

    const auto load = [&] { SetLoader::LoadBackup(window.logic(), kSet); };
    const auto refresh = [&] {
        modGeneral::RefreshSetListRow(window.logic(), QStringLiteral("Success"), QStringLiteral("0:00:01"));
    };
    const double loadPlain = best(rounds, [&] { return timedWithEvents(load); });
    const double refreshPlain = best(rounds, [&] { return timedWithEvents(refresh); });

    // One click on the header: the rows are sorted (descending) from now on.
    emit pane->header()->sectionClicked(0);
    QApplication::processEvents();
    const QString first = pane->topLevelItem(0)->text(0);
    const double loadSorted = best(rounds, [&] { return timedWithEvents(load); });
    const double refreshSorted = best(rounds, [&] { return timedWithEvents(refresh); });
    const bool stillSorted = pane->topLevelItemCount() == rows && pane->topLevelItem(0)->text(0) == first &&
                             first.endsWith(files.last());

    // For scale: a bare list of the same rows, one icon each from the desktop.
    const double bare = best(rounds, [&] {
        QTreeWidget list;
        list.show();
        QFileIconProvider provider;
        return timedWithEvents([&] {
            QList<QTreeWidgetItem*> items;
            items.reserve(rows);
            for (const QString& path : files) {
                auto* item = new QTreeWidgetItem(QStringList{QString(QChar(0xA0)) + path});
                item->setIcon(0, provider.icon(QFileInfo(path)));
                items.append(item);
            }
            list.addTopLevelItems(items);
        });
    });

    table.header();
    const QString target = QStringLiteral("<= 2.00");
    table.row(QStringLiteral("load, %1 rows sorted").arg(rows), ms(loadSorted),
              QStringLiteral("unsorted: ") + ms(loadPlain), ratio(loadSorted, loadPlain), target);
    table.row(QStringLiteral("run's refill, %1 rows sorted").arg(rows), ms(refreshSorted),
              QStringLiteral("unsorted: ") + ms(refreshPlain), ratio(refreshSorted, refreshPlain), target);
    table.line(QStringLiteral("best of %1; a bare list of the same rows with their icons takes %2")
                   .arg(rounds)
                   .arg(ms(bare)));
    table.line(stillSorted ? QStringLiteral("the refilled pane keeps the sorted order: yes")
                           : QStringLiteral("the refilled pane keeps the sorted order: NO"));
    return stillSorted ? 0 : 1;
}
