#pragma once
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QList>
#include <QString>

// The one list of file-type icons the whole program shares (the image list, the file pane
// and the source tree): each kind of icon (IconKeys.h) gets an index the first time it is
// asked for and keeps it for the life of the process. Icons come from the theme by the
// file's MIME type, then from the file icon provider, then from the widget style.
class SystemIconRegistry {
public:
    static SystemIconRegistry& instance();

    // The index of a kind of icon, assigned on first use. "file" is 0 and "folder" 1.
    int indexOfKey(const QString& key);
    // The index of a file's icon by its name alone (extension) or, with `fromDisk`, by what
    // the path really is.
    int indexOfPath(const QString& path, bool fromDisk = false);
    int count() const { return static_cast<int>(keys_.size()); }
    QString keyAt(int index) const;

    // The icon at an index; a null icon for an index that is not in the list.
    QIcon icon(int index);
    // The icon at an index as a size by size picture with transparency; null when the index
    // is not in the list.
    QImage image(int index, int size);
    // The icon for a file by its name alone, or by what the path really is.
    QIcon iconForName(const QString& path) { return icon(indexOfPath(path, false)); }
    QIcon iconForPath(const QString& path) { return icon(indexOfPath(path, true)); }

    // Puts a particular icon in place of the looked-up one for a kind (the kind keeps or
    // gets its index).
    void setIcon(const QString& key, const QIcon& icon);

    // Forgets every index and icon (for tests; ResetProcessState() calls it).
    void clear();

private:
    SystemIconRegistry();
    QIcon resolve(const QString& key) const;

    QList<QString> keys_;
    QHash<QString, int> indexes_;
    QHash<int, QIcon> icons_;      // resolved or put in place
    QHash<qint64, QImage> images_; // (index, size) -> picture
};
