// The file pane: row texts and pictures, shared images, column sorting and the cache.
#include "MainWindowTestSupport.h"

#include "mainwindow/FilePane.h"

#include <QDir>

using namespace MainWindowTest;

namespace {
// The no-break space (code 160) that StickIconOntoListView puts in front of each row text it
// builds.
const QString kNbsp = QString(QChar(0xA0));
}

// Only the part of a line before its first tab becomes the path. Extra tab fields such as
// "45000.5\t4" are dropped from the text.
TEST(FilePaneTest, RowsShowTheEntrysPathWithItsPicture) {
    const QString folder = AppPaths::programFolder() + "/Documents";
    const QString file = folder + "/letter.txt";
    writeFile(file, "Dear");

    struct Case {
        QString line;
        QString text;
        FilePane::IconKind kind;
    };
    // An existing folder gets an extra blank after the no-break space; files and missing entries
    // do not.
    const Case cases[] = {
        {file + "\t45000.5\t4", kNbsp + file, FilePane::IconKind::Shell},
        {folder, kNbsp + " " + folder, FilePane::IconKind::Shell},
        {"/no/such/report.pdf", kNbsp + "/no/such/report.pdf", FilePane::IconKind::Missing},
        {"/no/such/folder", kNbsp + "/no/such/folder", FilePane::IconKind::Missing},
        // Entries that are not there, and paths of the Windows program, which are not paths
        // here, are marked as not there.
        {"C:\\Dokumente\\Briefe\t39886.5\t0", kNbsp + "C:\\Dokumente\\Briefe", FilePane::IconKind::Missing},
        {"C:\\Dokumente\\a.xls", kNbsp + "C:\\Dokumente\\a.xls", FilePane::IconKind::Missing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        // A fresh pane per case keeps rows()[0] as this case's only row.
        FilePane pane;
        QString strFile = c.line;
        pane.StickIconOntoListView(strFile);
        ASSERT_EQ(pane.rows().size(), 1);
        EXPECT_EQ(pane.rows()[0].text, c.text);
        // The argument is passed by reference and is rewritten to the row text.
        EXPECT_EQ(strFile, c.text);
        // section('\t', 0, 0) returns the whole line when it has no tab, so bare paths are their
        // own key.
        const QString path = c.line.section('\t', 0, 0);
        EXPECT_EQ(pane.rows()[0].iconKey, path);
        EXPECT_EQ(pane.iconKind(path), c.kind);
    }
}

// Two rows with the same path share one image key. clearImages removes the images but keeps all
// three rows.
TEST(FilePaneTest, TheSamePathTwiceSharesOneImageAndARowFromTheCacheKeepsItsBarePath) {
    FilePane pane;
    QString a = "/no/such/a.txt\t1\t2";
    QString b = "/no/such/a.txt";
    pane.StickIconOntoListView(a);
    pane.StickIconOntoListView(b);
    EXPECT_EQ(pane.rows().size(), 2);
    EXPECT_EQ(pane.imageKeys(), QStringList{"/no/such/a.txt"});

    QString cached = "/no/such/b.txt\tx";
    // With the fourth argument true, the row keeps the bare path: no no-break space is added, and
    // "\tx" is dropped.
    pane.StickIconOntoListView(cached, false, false, true);
    EXPECT_EQ(pane.rows().last().text, "/no/such/b.txt");

    pane.clearImages();
    EXPECT_TRUE(pane.imageKeys().isEmpty());
    EXPECT_EQ(pane.rows().size(), 3);
}

// Sorting compares whole texts. A blank (32) sorts before "/" (47), so the folder row comes first
// ascending and last descending.
TEST(FilePaneTest, TheFirstColumnClickSortsDescendingAndEachFurtherClickReverses) {
    const QString folder = AppPaths::programFolder() + "/zeta";
    QDir().mkpath(folder);
    FilePane pane;
    for (QString entry : {QString("/no/such/b.txt"), folder, QString("/no/such/A.txt")})
        pane.StickIconOntoListView(entry);
    // mid(1) strips the no-break space so the texts can be compared with plain paths.
    auto texts = [&] {
        QStringList t;
        for (const FilePane::Row& r : pane.rows())
            t << r.text.mid(1);
        return t;
    };

    pane.ColumnClick(1);
    EXPECT_TRUE(pane.descending());
    EXPECT_EQ(texts(), (QStringList{"/no/such/b.txt", "/no/such/A.txt", " " + folder}));
    pane.ColumnClick(1);
    EXPECT_FALSE(pane.descending());
    // Ascending puts the folder rows (a blank after code 160) before the files.
    EXPECT_EQ(texts(), (QStringList{" " + folder, "/no/such/A.txt", "/no/such/b.txt"}));
    // Rows added later keep the order.
    QString more = "/no/such/0.txt";
    // The digit 0 (48) sorts before "A" (65), so ascending puts the new row right after the folder
    // row, at index 1.
    pane.StickIconOntoListView(more);
    EXPECT_EQ(texts()[1], "/no/such/0.txt");
}

// An empty pane's cache is a single CRLF. Each row adds its text, five "|" and a CRLF, with the
// final empty line at the end. "/x/3" does not exist, so it gets no blank.
TEST(FilePaneTest, TheCacheHoldsOneLinePerRowAndAnEmptyLineAtTheEnd) {
    FilePane pane;
    EXPECT_EQ(pane.cacheText(), "\r\n");
    for (QString entry : {QString("/x/1.txt"), QString("/x/2.txt"), QString("/x/3")})
        pane.StickIconOntoListView(entry);
    EXPECT_EQ(pane.cacheText(),
              kNbsp + "/x/1.txt|||||\r\n" + kNbsp + "/x/2.txt|||||\r\n" + kNbsp + "/x/3|||||\r\n\r\n");
}
