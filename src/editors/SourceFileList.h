#pragma once
#include "editors/SourceOverlapIndex.h"

#include <QList>
#include <QString>
#include <QStringList>

// The files and folders a set protects, as its editors show them: a flat list in the order
// of adding, each entry ticked (backed up) or not. A path that is an entry, lies inside one
// or holds one is refused when it is added.
struct SourceEntry {
    QString path;
    bool checked = true;

    bool operator==(const SourceEntry&) const = default;
};

class SourceFileList {
public:
    const QList<SourceEntry>& entries() const { return entries_; }
    int count() const { return static_cast<int>(entries_.size()); }
    bool isEmpty() const { return entries_.isEmpty(); }

    int selected() const { return selected_; }
    void select(int index);

    // Adds one path at the end, ticked and selected. An overlapping path is refused with
    // the MSG_DUPE box; a path holding a line break (a set file keeps one path per line)
    // is refused with a box of its own; an empty path is passed over. Answers whether the
    // path was added.
    bool StickIconOntoListView(const QString& strFile);
    // Whether the path is an entry, lies inside one or holds one, by whole path parts and
    // with case (answered through an index, so a long list stays quick).
    bool Overlaps(const QString& strFile) const;

    // Removes the selected entry; nothing selected afterwards. False when none was selected.
    bool RemoveSelected();
    void SetChecked(int index, bool checked);

    // The ticked paths in list order: the set's file list.
    QStringList CheckedPaths() const;

    // Fills the list from a loaded set's file-list lines (the text between <FILES> and
    // </FILES> split at CR LF): empty lines are passed over, a line is cut before its
    // first TAB (the date and size a run recorded). Every path is kept, also one that
    // overlaps another: the set's list is the user's, and saving it gives it back whole.
    void LoadFiles(const QStringList& globalfiles);

    // The MSG_DUPE box's text.
    static QString DuplicateText();

private:
    QList<SourceEntry> entries_;
    QList<quint64> ids_; // each entry's id in index_
    SourceOverlapIndex index_;
    quint64 nextId_ = 0;
    int selected_ = -1;
};
