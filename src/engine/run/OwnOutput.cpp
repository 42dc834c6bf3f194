/*
 * Works out which folders and files on local destinations are the set's own output, so they can be
 * known by device and inode. ofSet gathers paths from the set's folder version lines and from what
 * this run will write: version folders, archives, and destinations holding per-file copies
 * together with the lists that record them. identify turns those paths into ids. For per-file
 * copies it reads the lists and checks each listed file's copy name in every recorded form, but
 * only when the destination lies under a search root.
 */
#include "engine/run/OwnOutput.h"

#include "core/BackupSet.h"
#include "core/SetFileIO.h"
#include "core/VersionFileList.h"
#include "core/VersionRecord.h"
#include "core/modGeneralPaths.h"
#include "engine/search/BackupFileList.h"
#include "engine/versions/DeliveryPaths.h"
#include "engine/versions/VersionPruning.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <sys/stat.h>

namespace {

// Fails for empty or relative paths and for the wrong kind of entry. followLink picks stat or
// lstat, so with false a symbolic link at the path never yields an id.
bool idOf(const QString& path, bool folder, bool followLink, std::pair<dev_t, ino_t>& id) {
    struct stat st {};
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return false;
    const QByteArray name = QFile::encodeName(path);
    if ((followLink ? ::stat(name.constData(), &st) : ::lstat(name.constData(), &st)) != 0)
        return false;
    if (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode))
        return false;
    id = {st.st_dev, st.st_ino};
    return true;
}

// Whether the folder is one of the folders of ids or lies inside one of them.
bool insideAny(const QString& folder, const OwnOutput::Ids& ids) {
    // Walks from the cleaned folder up to the root, checking each ancestor's id. For example,
    // /media/a/b checks /media/a/b, /media/a, /media and then /.
    if (ids.empty() || !QDir::isAbsolutePath(folder))
        return false;
    QString p = QDir::cleanPath(folder);
    for (;;) {
        struct stat st {};
        if (::stat(QFile::encodeName(p).constData(), &st) == 0 && ids.count({st.st_dev, st.st_ino}) != 0)
            return true;
        if (p == QLatin1String("/"))
            return false;
        const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
        // A slash at index 0 leads to the root instead of an empty string.
        p = slash <= 0 ? QStringLiteral("/") : p.left(slash);
    }
}

} // namespace

namespace OwnOutput {

Places ofSet(const BackupSet& set, const QStringList& versionLines, const QString& timestampName) {
    Places places;
    QStringList destinations;
    // Slots are counted from 1. Only Type 1 slots with an absolute folder are kept, each cleaned
    // folder once.
    for (int d = 1; d <= set.DestCount && d <= kMaxDestinations; ++d) {
        const DestinationSlot& slot = set.Destinations[static_cast<size_t>(d)];
        const QString folder = QDir::cleanPath(slot.LocalFolder);
        if (slot.Type == 1 && !slot.LocalFolder.isEmpty() && QDir::isAbsolutePath(folder) &&
            !destinations.contains(folder))
            destinations << folder;
    }
    // Groups per-file copies by destination. The lists are the destination's version list and the
    // set's .lst file, and each distinct (compression, protection) pair is kept once.
    const auto addCopies = [&](const QString& destination, int compression, int protectData) {
        if (destination == QLatin1String("/") || !SetFileIO::isValidSetName(set.ItemName))
            return; // a copy there would stand where its source stands
        for (Copies& c : places.copies) {
            if (c.destination == destination) {
                if (std::find(c.forms.begin(), c.forms.end(), std::pair{compression, protectData}) ==
                    c.forms.end())
                    c.forms.emplace_back(compression, protectData);
                return;
            }
        }
        Copies c;
        c.destination = destination;
        c.lists << VersionFileList::listFor(set.ItemName, VersionFileList::folderLocation(destination))
                << SetFileIO::pathInData(set.ItemName, QStringLiteral(".lst"));
        c.lists.removeDuplicates();
        c.forms.emplace_back(compression, protectData);
        places.copies.push_back(std::move(c));
    };

    for (const QString& line : versionLines) {
        const VersionRecord v = VersionRecord::parse(line);
        if (!v.isFolder())
            continue;
        const QString folder = QDir::cleanPath(v.folder());
        // An archive version (packing "1") counts only when the archive sits directly in the
        // destination folder. Any other packing records per-file copies in that form.
        if (destinations.contains(folder)) {
            // Written straight into the destination.
            if (v.packing() == QLatin1String("1")) {
                const QString archive = QDir::cleanPath(v.archive());
                if (modGeneral::Basedir(archive) == folder)
                    places.files << archive;
            } else {
                addCopies(folder, v.packing().toInt(), v.encrypted().toInt());
            }
        } else if (VersionPruning::isOwnFolderVersion(folder, set)) {
            places.folders << folder;
        }
    }

    // What this run writes.
    for (const QString& destination : std::as_const(destinations)) {
        // A timestamp name means a version folder in each destination. Otherwise compression 1
        // writes one archive (with .bf when data is protected), and any other compression writes
        // per-file copies.
        if (!timestampName.isEmpty()) {
            const QString folder = destination + QLatin1Char('/') + timestampName;
            if (VersionPruning::isOwnFolderVersion(folder, set))
                places.folders << QDir::cleanPath(folder);
        } else if (set.Compression == 1) {
            const QString name = DeliveryPaths::archiveFileName(set.ZIPName);
            if (!name.isEmpty())
                places.files << QDir::cleanPath(destination + QLatin1Char('/') + name +
                                                (set.ProtectData == 1 ? QStringLiteral(".bf") : QString()));
        } else {
            addCopies(destination, set.Compression, set.ProtectData);
        }
    }
    places.folders.removeDuplicates();
    places.files.removeDuplicates();
    return places;
}

Known identify(const Places& places, const QStringList& searchRoots, const std::function<void()>& tick) {
    Known known;
    std::pair<dev_t, ino_t> id;
    for (const QString& folder : places.folders)
        if (idOf(folder, true, true, id))
            known.folders.insert(id);
    for (const QString& file : places.files)
        if (idOf(file, false, true, id))
            known.files.insert(id);
    if (places.copies.empty())
        return known;

    Ids roots;
    for (const QString& root : searchRoots)
        if (idOf(root, true, true, id))
            roots.insert(id);
    // tick is called once every 256 list lines: the mask test is zero at 256, 512 and so on.
    unsigned lines = 0;
    for (const Copies& c : places.copies) {
        if (!insideAny(c.destination, roots))
            continue; // no search comes across them
        for (const QString& list : c.lists) {
            BackupFileList::Reader reader(list);
            BackupFileList::Reader::Line line;
            while (reader.next(line)) {
                if (tick && (++lines & 255) == 0)
                    tick();
                if (line.kind != BackupFileList::Reader::Kind::File || !QDir::isAbsolutePath(line.path))
                    continue;
                // Rebuilds where a listed file's copy sits: the destination, then the file's
                // relative parent. Parents that are not plain relative paths are skipped.
                const QString relative = DeliveryPaths::relativeParent(line.path);
                if (!DeliveryPaths::isPlainRelativePath(relative))
                    continue;
                const QString folder =
                    c.destination + QLatin1Char('/') + (relative.isEmpty() ? QString() : relative + '/');
                const QString name = modGeneral::Basename(line.path);
                // Each recorded form is tried with lstat, so a link standing where a copy would be
                // is not taken for the set's file.
                for (const auto& [compression, protectData] : c.forms)
                    if (idOf(folder + DeliveryPaths::perFileName(name, compression, protectData), false,
                             false, id))
                        known.files.insert(id);
            }
        }
    }
    return known;
}

} // namespace OwnOutput
