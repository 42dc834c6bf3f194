#include "mainwindow/FilePane.h"

#include <QFileInfo>

#include <algorithm>

FilePane::PathInfo FilePane::describe(const QString& path) {
    if (path.isEmpty() || !path.startsWith(QLatin1Char('/')))
        return {};
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    return {true, info.isDir()};
}

void FilePane::StickIconOntoListView(QString& strFile, bool grayed, bool refresh, bool bFromFile) {
    (void)grayed;
    (void)refresh;
    const qsizetype tab = strFile.indexOf(QLatin1Char('\t'));
    if (tab >= 0)
        strFile.truncate(tab);
    const QString path = strFile;

    const PathInfo info = describe(path);
    const IconKind kind = info.known ? IconKind::Shell : IconKind::Missing;
    if (!images_.contains(path)) {
        images_.insert(path, kind);
        imageOrder_.append(path);
    }

    if (!bFromFile) {
        strFile = QString(QChar(0xA0)) + (info.folder ? QStringLiteral(" ") : QString()) + path;
    }
    rows_.append(Row{strFile, path});
    ++revision_;
    if (sorted_)
        sortPending_ = true;
}

void FilePane::clearRows() {
    rows_.clear();
    sortPending_ = false;
    ++revision_;
}

void FilePane::clearImages() {
    images_.clear();
    imageOrder_.clear();
    ++revision_;
}

void FilePane::ColumnClick(int columnPosition) {
    sortKey_ = columnPosition - 1;
    descending_ = !descending_;
    sorted_ = true;
    ++revision_;
    sortRows();
}

void FilePane::sortRows() const {
    // The pane has one column: every sort key sorts by the row's text, without regard to
    // case, as the list control compares texts. The sort is stable, so rows of equal text
    // keep the order they were added in, as they would when sorted after each addition.
    sortPending_ = false;
    const bool desc = descending_;
    std::stable_sort(rows_.begin(), rows_.end(), [desc](const Row& a, const Row& b) {
        const int c = QString::compare(a.text, b.text, Qt::CaseInsensitive);
        return desc ? c > 0 : c < 0;
    });
}

QString FilePane::cacheText() const {
    QString text;
    for (const Row& row : rows())
        text += row.text + QStringLiteral("|||||\r\n");
    return text + QStringLiteral("\r\n");
}
