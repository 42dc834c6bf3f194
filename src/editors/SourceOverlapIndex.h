#pragma once
#include <QString>

#include <set>
#include <unordered_map>
#include <utility>

// Answers, for the source list, whether a path overlaps a listed one: whether it is that
// path, lies inside it, or holds it. Paths are compared by whole parts between "/" ("\" is
// a character of a name here), with case, as the file system here compares names: with
// /data listed, /data/a.txt and /data are refused, /srv/data, /dat and /DATA are not. A
// path is taken as written, less doubled or trailing "/" and "." parts; ".." parts are
// resolved against the parts before them.
//
// Listed paths are kept sorted, so each answer takes a look-up per part of the path asked
// about and one for what lies below it: a list of 100,000 paths loads at once.
class SourceOverlapIndex {
public:
    // Lists a path under an id of the caller's; an id already listed is replaced. The same
    // path may be listed under several ids.
    void add(quint64 id, const QString& path);
    void remove(quint64 id);
    void clear();

    // Whether the path is a listed path, lies inside one or holds one. An empty path names
    // nothing and overlaps nothing.
    bool overlaps(const QString& path) const;

    // The same answer for one listed path.
    static bool overlapsPath(const QString& listed, const QString& path);

    // The form in which paths are compared.
    static QString comparable(const QString& path);

private:
    std::unordered_map<quint64, QString> listed_; // id -> comparable form
    std::set<std::pair<QString, quint64>> sorted_;
};
