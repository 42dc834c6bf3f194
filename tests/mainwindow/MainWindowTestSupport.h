#pragma once
// What the main window's tests share: a plain stand-in for the window, a recorder of the
// windows the logic opens, and real set files written by the set writer.
#include "core/BackupSet.h"
#include "core/Globals.h"
#include "core/WindowRegistry.h"
#include "core/modGeneralWriteProject.h"
#include "core/modLanguageControls.h"
#include "core/modQuillet.h"
#include "mainwindow/MainWindowView.h"
#include "platform/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QStringList>
#include <QVariantMap>

#include <gtest/gtest.h>

// The window as the logic sees it, without widgets: what it was told, and a tray that is
// there or not.
class TestView : public MainWindowView {
public:
    TranslatableControlList controls{QStringLiteral("frmMain")};
    bool visible = false;
    int state = 0;
    QString caption;
    QStringList calls;
    QMap<int, int> widths{{1, 2500}, {2, 2500}, {3, 2500}, {4, 2500},
                          {5, 2500}, {6, 2500}, {7, 2500}, {8, 2500}};
    bool trayAvailable = true;
    bool trayShown = false;
    QString trayTip;
    bool otherWindow = false;
    QStringList unloaded;
    int processEnds = 0;

    TranslatableWindow& translatable() override { return controls; }
    void applyFormIcon() override { calls << QStringLiteral("icon"); }
    bool isWindowVisible() const override { return visible; }
    void setWindowVisible(bool v) override {
        visible = v;
        calls << (v ? QStringLiteral("show") : QStringLiteral("hide"));
    }
    int windowState() const override { return state; }
    void setWindowState(int s) override {
        state = s;
        calls << QStringLiteral("state %1").arg(s);
    }
    void activateWindow() override { calls << QStringLiteral("activate"); }
    void setCaption(const QString& c) override { caption = c; }
    void centreRaised() override { calls << QStringLiteral("centre"); }
    void focusSetList() override { calls << QStringLiteral("focus"); }
    void applySkin() override { calls << QStringLiteral("skin"); }
    bool otherWindowVisible() const override { return otherWindow; }
    int columnWidthTwips(int column) const override { return widths.value(column); }
    void setColumnWidthTwips(int column, int twips) override { widths[column] = twips; }
    bool trayModify(const QString& tip) override {
        if (!trayShown || !trayAvailable)
            return false;
        trayTip = tip;
        return true;
    }
    bool trayAdd(const QString& tip) override {
        calls << QStringLiteral("tray add");
        if (!trayAvailable)
            return false;
        trayShown = true;
        trayTip = tip;
        return true;
    }
    void trayRemove() override {
        calls << QStringLiteral("tray remove");
        trayShown = false;
    }
    bool systemTrayAvailable() const override { return trayAvailable; }
    void popupTrayMenu() override { calls << QStringLiteral("tray menu"); }
    void pumpOnce() override {}
    void unloadWindows(const QStringList& names) override { unloaded = names; }
    void endProcess() override { ++processEnds; }
};

// Stands in for the windows of other subsystems: records each opening with its
// arguments and answers what the test sets.
class OpenedWindows {
public:
    explicit OpenedWindows(const QStringList& names) {
        for (const QString& name : names)
            WindowRegistry::add(name, [this, name](const QVariantMap& args) {
                opened << name;
                this->args.insert(name, args);
                if (actions.contains(name))
                    actions[name]();
                return answers.value(name);
            });
    }
    ~OpenedWindows() { WindowRegistry::clear(); }
    OpenedWindows(const OpenedWindows&) = delete;
    OpenedWindows& operator=(const OpenedWindows&) = delete;

    QStringList opened;
    QMap<QString, QVariantMap> args;
    QMap<QString, QVariant> answers;
    QMap<QString, std::function<void()>> actions;
};

namespace MainWindowTest {

inline QString dataPath(const QString& name) {
    return AppPaths::dataFolder() + QLatin1Char('/') + name;
}

inline QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The status log's lines without their date and time.
inline QStringList logTexts() {
    QStringList texts;
    const QString log = QString::fromUtf8(readFile(AppPaths::inProgramFolder(QStringLiteral("status.log"))));
    for (const QString& line : log.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        texts << line.mid(20);
    return texts;
}

// A set with a folder destination, written by the set writer.
inline BackupSet folderSet(const QString& name, const QString& folder = QStringLiteral("/tmp/backups")) {
    BackupSet s;
    s.ItemName = name;
    s.Include = QStringLiteral("*.*");
    s.DestCount = 1;
    s.RotationType = 1;
    s.Destinations[1].Type = 1;
    s.Destinations[1].LocalFolder = folder;
    return s;
}

inline void writeSet(const BackupSet& set, const QStringList& files = {}) {
    ASSERT_TRUE(modGeneral::WriteProject(set, files)) << set.ItemName.toStdString();
}

// The identity and title a started program has.
inline void identity() {
    modQuillet::LoadProductIdentity();
}

} // namespace MainWindowTest
