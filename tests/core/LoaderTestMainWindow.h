/*
 * Stands in for the main window so the loader tests can read what the loader did to it. Set-list
 * rows keep their cells and red marks, the file pane keeps its paths, and toolbar states sit in a
 * map. Most overrides also append their name to `calls`, so tests can check the order.
 * CalculateDate keeps the scheduler section it was given and returns `nextStart`, so a test can
 * compare a row's cell with it. SyncVersions logs its kept and listed counts and, unless told not
 * to, prunes the set text.
 */
#pragma once
// A plain stand-in for the main window: a set list of rows with cells and colours, a file
// pane of paths, toolbar states, and a log of the calls the loader makes.
#include "core/MainWindowPort.h"
#include "core/VersionList.h"

#include <QMap>
#include <QVector>

#include <array>

class LoaderTestMainWindow : public MainWindowPort {
public:
    // Cells and their red marks are indexed by column. `.at` throws for a column of 8 or more, so
    // a wrong column fails the test.
    struct Row {
        QString text;
        std::array<QString, 8> cells{};
        bool red = false;
        std::array<bool, 8> cellRed{};
    };

    QVector<Row> rows;
    int selected = -1;
    QStringList pane;  // paths shown in the file pane
    QStringList calls; // names of the calls, in order
    // `toolButtonEnabled` returns false for a key not listed here, and `setToolButtonEnabled` adds
    // the key.
    QMap<QString, bool> buttons{{"go", false}, {"restore", false}, {"delete", false}, {"settings", false}};
    QString nextStart = QStringLiteral("15/03/2024 22:30:00");
    QString schedulerSectionSeen;
    // Pruning stand-in: removes the oldest lines beyond iKeep from prjData.
    bool pruneForReal = true;

    // Selects the first row only when nothing is selected yet, so an earlier selection survives
    // more rows.
    void addRows(const QStringList& names) {
        for (const QString& n : names)
            rows.push_back(Row{n});
        if (selected < 0 && !rows.isEmpty())
            selected = 0;
    }
    int row(const QString& name) const { return findSetRow(name); }

    int setListRowCount() const override { return static_cast<int>(rows.size()); }
    int selectedSetRow() const override { return selected; }
    QString setListRowText(int r) const override { return rows.at(r).text; }
    void selectSetRow(int r) override {
        calls << QStringLiteral("selectSetRow");
        selected = r;
    }
    // An unknown name leaves the selection as it was.
    void SelectBackupSetByName(const QString& name) override {
        calls << QStringLiteral("SelectBackupSetByName");
        const int r = findSetRow(name);
        if (r >= 0)
            selected = r;
    }
    int findSetRow(const QString& name) const override {
        for (int i = 0; i < rows.size(); ++i)
            if (rows[i].text == name)
                return i;
        return -1;
    }
    void setSetListCell(int r, int sub, const QString& text) override { rows[r].cells.at(sub) = text; }
    void setSetListRowRed(int r, bool red) override { rows[r].red = red; }
    void setSetListCellRed(int r, int sub, bool red) override { rows[r].cellRed.at(sub) = red; }

    void clearFilePane() override {
        calls << QStringLiteral("clearFilePane");
        pane.clear();
    }
    void resetFilePaneFilterAndImages() override { calls << QStringLiteral("resetFilePaneFilterAndImages"); }
    // Keeps only the path before the first tab. A file line such as "C:\\x.xls\t39887.4375\t24576"
    // shows as "C:\\x.xls". No call is logged here.
    void StickIconOntoListView(QString& strFile) override {
        const qsizetype tab = strFile.indexOf('\t');
        if (tab >= 0)
            strFile.truncate(tab);
        pane << strFile;
    }
    void refreshFilePane() override { calls << QStringLiteral("refreshFilePane"); }
    void showFilePane() override { calls << QStringLiteral("showFilePane"); }
    void SaveFileListCache() override { calls << QStringLiteral("SaveFileListCache"); }

    void setToolButtonEnabled(const QString& key, bool enabled) override { buttons[key] = enabled; }
    bool toolButtonEnabled(const QString& key) const override { return buttons.value(key); }
    void SyncButtons() override { calls << QStringLiteral("SyncButtons"); }

    QString CalculateDate(QString& schedulerSection) override {
        calls << QStringLiteral("CalculateDate");
        schedulerSectionSeen = schedulerSection;
        return nextStart;
    }
    // Version entries are indexed from 1 up to iQuantity. With iKeep 3 and iQuantity 5, entries 5
    // and then 4 are deleted, leaving iQuantity at 3.
    void SyncVersions(QStringList& arrVersions, int& iKeep, int& iQuantity, QString& prjData) override {
        calls << QStringLiteral("SyncVersions(%1,%2)").arg(iKeep).arg(iQuantity);
        if (!pruneForReal)
            return;
        while (iQuantity > iKeep) {
            prjData = modGeneral::DeleteVersion(prjData, arrVersions.at(iQuantity));
            --iQuantity;
        }
    }
};
