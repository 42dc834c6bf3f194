// The set editors' source tree with a long list, in the real widget (offscreen): one add
// and one remove at --entries entries, against the same kind of tree doing nothing but
// insert or take that one row at that size; and the fill of the whole list, for scale.
//
//   bench_source_tree [--entries 100000] [--rounds 5] [--dir PARENT]
//
// The entries are files of their own (empty, in folders of 100).
#include "WidgetBench.h"

#include "controls/ui/SystemIconRegistry.h"
#include "editors/SourceFileList.h"
#include "editors/ui/SourceTreePanel.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace bench;

namespace {

// An empty file at path (its folder made when missing).
bool touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    useOffscreenUnlessChosen();
    QApplication app(argc, argv);
    const Args args(app.arguments(), {"--dir", "--entries", "--rounds"}, {});
    if (!args.ok()) {
        std::fprintf(stderr, "%s\nusage: bench_source_tree [--entries N] [--rounds N] [--dir PARENT]\n",
                     qPrintable(args.error()));
        return 2;
    }
    const int entries = int(std::clamp<qint64>(args.number("--entries", 100000), 2, 1000000));
    const int rounds = int(std::clamp<qint64>(args.number("--rounds", 5), 1, 100));

    WorkFolder work(QStringLiteral("source-tree"), args.text("--dir"));
    if (!work.isValid()) {
        std::fprintf(stderr, "cannot make a work folder\n");
        return 1;
    }
    Table table;
    table.line(QStringLiteral("Making %1 files in %2 ...").arg(entries).arg(work.path()));
    QStringList paths;
    for (int i = 0; i < entries; ++i) {
        paths << work.filePath(QStringLiteral("files/g%1/file%2.txt")
                                   .arg(i / 100, 4, 10, QLatin1Char('0'))
                                   .arg(i, 7, 10, QLatin1Char('0')));
        if (!touch(paths.last())) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(paths.last()));
            return 1;
        }
    }
    QStringList added;
    for (int r = 0; r < rounds; ++r) {
        added << work.filePath(QStringLiteral("more/added%1.txt").arg(r, 4, 10, QLatin1Char('0')));
        if (!touch(added.last()))
            return 1;
    }

    // The editor as it opens on a set: the list filled, then the tree drawn.
    SourceFileList list;
    list.LoadFiles(paths);
    SourceTreePanel* panel = nullptr;
    const double fill = timedWithEvents([&] {
        panel = new SourceTreePanel(list);
        panel->resize(600, 400);
        panel->show();
    });
    QTreeWidget* tree = panel->tvBackupList;

    std::vector<double> adds, removes;
    for (int r = 0; r < rounds; ++r) {
        adds.push_back(timedWithEvents([&] { panel->AddPaths({added[r]}); }));
        // The user picks an entry in the middle and removes it.
        tree->setCurrentItem(tree->topLevelItem(list.count() / 2));
        removes.push_back(timedWithEvents([&] { panel->cmdRemove_Click(); }));
    }
    const bool agree = tree->topLevelItemCount() == list.count() && list.count() == entries &&
                       tree->topLevelItem(list.count() - 1)->text(0) == added.last();

    // The same kind of tree doing nothing but that: one row put at the end, one taken from
    // the middle, among as many rows.
    QTreeWidget bare;
    {
        QList<QTreeWidgetItem*> items;
        const QIcon icon = SystemIconRegistry::instance().iconForPath(paths.first());
        for (const QString& p : paths) {
            auto* item = new QTreeWidgetItem(QStringList{p});
            item->setIcon(0, icon);
            items.append(item);
        }
        bare.addTopLevelItems(items);
        bare.resize(600, 400);
        bare.show();
        QApplication::processEvents();
    }
    std::vector<double> bareAdds, bareRemoves;
    for (int r = 0; r < rounds; ++r) {
        bareAdds.push_back(timedWithEvents([&] {
            auto* item = new QTreeWidgetItem(QStringList{added[r]});
            bare.addTopLevelItem(item);
            bare.setCurrentItem(item);
        }));
        bareRemoves.push_back(
            timedWithEvents([&] { delete bare.takeTopLevelItem(bare.topLevelItemCount() / 2); }));
    }
    delete panel;

    table.header();
    const QString target = QStringLiteral("<= 50 ms");
    const double add = median(adds), remove = median(removes);
    const double bareAdd = median(bareAdds), bareRemove = median(bareRemoves);
    table.row(QStringLiteral("add one at %1 entries").arg(entries), ms(add),
              QStringLiteral("bare tree: ") + ms(bareAdd), ratio(add, bareAdd), target);
    table.row(QStringLiteral("remove one at %1 entries").arg(entries), ms(remove),
              QStringLiteral("bare tree: ") + ms(bareRemove), ratio(remove, bareRemove), target);
    table.line(QStringLiteral("median of %1 (slowest add %2, slowest remove %3); the editor's fill of all %4 "
                              "entries takes %5")
                   .arg(rounds)
                   .arg(ms(*std::max_element(adds.begin(), adds.end())))
                   .arg(ms(*std::max_element(removes.begin(), removes.end())))
                   .arg(entries)
                   .arg(ms(fill)));
    table.line(agree ? QStringLiteral("the tree shows the list's entries: yes")
                     : QStringLiteral("the tree shows the list's entries: NO"));
    return agree ? 0 : 1;
}
