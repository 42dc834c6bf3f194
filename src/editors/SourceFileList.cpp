/*
 * Keeps the editors' list of source paths together with an overlap index. Each entry gets an id
 * held in ids_ at the entry's position. Every add or removal updates entries_, ids_ and the index
 * together so the three stay in step.
 */
#include "editors/SourceFileList.h"

#include "core/clsLanguages.h"
#include "editors/EditorGlobals.h"
#include "platform/MessageBox.h"

namespace {
const QString kCrLf = QStringLiteral("\r\n");
}

void SourceFileList::select(int index) {
    selected_ = index >= 0 && index < count() ? index : -1;
}

QString SourceFileList::DuplicateText() {
    // The three messages are joined with a blank line between each.
    return Languages.getMessages(QStringLiteral("MSG_DUPE1")) + kCrLf + kCrLf +
           Languages.getMessages(QStringLiteral("MSG_DUPE2")) + kCrLf + kCrLf +
           Languages.getMessages(QStringLiteral("MSG_DUPE3"));
}

bool SourceFileList::Overlaps(const QString& strFile) const {
    return index_.overlaps(strFile);
}

bool SourceFileList::StickIconOntoListView(const QString& strFile) {
    if (strFile.isEmpty())
        return false;
    if (strFile.contains(QLatin1Char('\r')) || strFile.contains(QLatin1Char('\n'))) {
        // The name is shown with its CR and LF replaced by spaces, so the box shows it on one
        // line.
        MsgBox::show(QStringLiteral("The name of this file or folder holds a line break, which a backup set "
                                    "can not keep. It has not been added:") +
                         kCrLf + kCrLf +
                         QString(strFile)
                             .replace(QLatin1Char('\r'), QLatin1Char(' '))
                             .replace(QLatin1Char('\n'), QLatin1Char(' ')),
                     MsgBox::vbOKOnly, EditorHost::ApplicationTitle());
        return false;
    }
    if (Overlaps(strFile)) {
        MsgBox::show(DuplicateText(), MsgBox::vbOKOnly, EditorHost::ApplicationTitle());
        return false;
    }
    entries_.append(SourceEntry{strFile, true});
    ids_.append(nextId_);
    // nextId_ only grows, so an id freed by RemoveSelected is never handed out again, and a later
    // remove cannot drop a newer entry.
    index_.add(nextId_++, strFile);
    selected_ = count() - 1;
    return true;
}

bool SourceFileList::RemoveSelected() {
    if (selected_ < 0 || selected_ >= count())
        return false;
    entries_.removeAt(selected_);
    // takeAt removes the id at the entry's position, keeping ids_ aligned with entries_.
    index_.remove(ids_.takeAt(selected_));
    selected_ = -1;
    return true;
}

void SourceFileList::SetChecked(int index, bool checked) {
    if (index >= 0 && index < count())
        entries_[index].checked = checked;
}

QStringList SourceFileList::CheckedPaths() const {
    QStringList paths;
    for (const SourceEntry& e : entries_)
        if (e.checked)
            paths << e.path;
    return paths;
}

void SourceFileList::LoadFiles(const QStringList& globalfiles) {
    // Every entry of the set is kept as the set holds it, so that saving the set gives its
    // list back whole; only later adds are checked against them.
    for (const QString& line : globalfiles) {
        if (line.isEmpty())
            continue;
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        // A line "C:/Data\t..." keeps "C:/Data". A line starting with a TAB leaves an empty path
        // and is skipped.
        const QString path = tab >= 0 ? line.left(tab) : line;
        if (path.isEmpty())
            continue;
        entries_.append(SourceEntry{path, true});
        ids_.append(nextId_);
        index_.add(nextId_++, path);
        // Each loaded line moves the selection, so after loading the last entry is selected.
        selected_ = count() - 1;
    }
}
