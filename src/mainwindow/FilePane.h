#pragma once
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

// The file pane below the set list: one row per entry of the selected set's file list,
// each with the icon of its path. The pane holds one image per path; rows of the same
// path share it. Widgets draw from this model; the model never touches a widget.
class FilePane {
public:
    // Which picture an image shows: the desktop's icon for an existing file or folder, or
    // the mark of an entry that is not there (a deleted file, a disk not mounted, a path of
    // the Windows program), as the set's editor shows it.
    enum class IconKind { Shell, Missing };

    struct Row {
        QString text;    // code 160, a blank for a folder, then the path
        QString iconKey; // the path: the key of its image
    };

    // Adds one row for the path before the first TAB of strFile (the caller's strFile is
    // cut to that path and, unless bFromFile, becomes the row's text). grayed and
    // refresh change nothing. Never fails.
    void StickIconOntoListView(QString& strFile, bool grayed = false, bool refresh = false,
                               bool bFromFile = false);

    void clearRows();
    // Every image but the first is dropped (the first is the pane's own).
    void clearImages();

    // Column click: the first click sorts descending, each further click reverses the
    // order. Rows added later take their place in that order: a fill sorts them once, when
    // the rows are next read, not once per row.
    void ColumnClick(int columnPosition);
    bool sorted() const { return sorted_; }
    bool descending() const { return descending_; }

    const QVector<Row>& rows() const {
        sortIfPending();
        return rows_;
    }
    // Grows with every change of the rows, their order or the images.
    quint64 revision() const { return revision_; }
    // The images by key in the order they were added.
    const QStringList& imageKeys() const { return imageOrder_; }
    IconKind iconKind(const QString& key) const { return images_.value(key, IconKind::Missing); }
    bool hasImage(const QString& key) const { return images_.contains(key); }

    // The cache text: each row's text and five empty column texts joined by "|", a CR LF
    // after each row, and one more CR LF.
    QString cacheText() const;

    // What the desktop knows of a path: whether it exists and whether it is a folder.
    // Paths that are not absolute here (from Windows set files) are not known.
    struct PathInfo {
        bool known = false;
        bool folder = false;
    };
    static PathInfo describe(const QString& path);

private:
    void sortRows() const;
    void sortIfPending() const {
        if (sortPending_)
            sortRows();
    }

    // The order is the pane's own: reading the rows puts rows added since the last sort in
    // their places.
    mutable QVector<Row> rows_;
    mutable bool sortPending_ = false;
    QHash<QString, IconKind> images_;
    QStringList imageOrder_;
    bool sorted_ = false;
    bool descending_ = false;
    int sortKey_ = 0;
    quint64 revision_ = 0;
};
