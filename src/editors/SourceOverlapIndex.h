#pragma once
#include <QString>
#include <QStringView>

#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

// Answers, for the source list, whether a path overlaps a listed one: whether either text
// contains the other, without regard to case (a plain text search, not a path
// comparison). The answer is the one a search through every listed path gives, found in
// about logarithmic time per path instead, so that a list of 100,000 paths loads at once.
//
// How: a path is a text with separators ("/" or "\"). When a path P lies inside a listed
// text E, P's part from its first separator on starts a part of E that begins at one of
// E's separators: the ends of every listed text from each of its separators are kept
// sorted, and a prefix search finds them. When a listed E lies inside P, E's part from its
// first separator on is a prefix of P's part from one of P's separators: the ends of every
// listed text from its first separator are kept sorted, and the sorted neighbours of each
// of P's parts name the candidates. Each candidate is confirmed by the plain search.
// Texts without any separator are few in a source list and are compared one by one.
class SourceOverlapIndex {
public:
    SourceOverlapIndex() = default;
    SourceOverlapIndex(const SourceOverlapIndex& other);
    SourceOverlapIndex& operator=(const SourceOverlapIndex& other);
    SourceOverlapIndex(SourceOverlapIndex&&) noexcept = default;
    SourceOverlapIndex& operator=(SourceOverlapIndex&&) noexcept = default;

    // Lists a path under an id of the caller's; an id already listed is replaced.
    void add(quint64 id, const QString& path);
    // Lists a whole list at once, in its order: each path is listed unless it overlaps a
    // path listed already or one listed before it from this list. Answers, per path,
    // whether it was listed. The same as add() after overlaps() for each path in turn, in
    // one sort instead of one search per path.
    std::vector<bool> addInOrder(const std::vector<std::pair<quint64, QString>>& paths);
    void remove(quint64 id);
    void clear();

    // Whether the path contains a listed path or is contained in one, without regard to case.
    bool overlaps(const QString& path) const;

    // The plain search the index stands for.
    static bool overlapsText(const QString& listed, const QString& path);

private:
    struct Listed {
        QString path;
        QString folded;        // path with each character's case folded
        qsizetype anchor = -1; // position of the first separator in folded, -1 when none
    };
    // A view into the folded text of a listed path, and that path's id. Views stay valid:
    // the texts live in the nodes of listed_, which never move.
    struct KeyLess;
    struct Key {
        using Less = KeyLess;
        QStringView text;
        quint64 id = 0;
    };
    struct KeyLess {
        bool operator()(const Key& a, const Key& b) const {
            const int c = a.text.compare(b.text);
            return c < 0 || (c == 0 && a.id < b.id);
        }
    };

    bool confirmed(quint64 id, const QString& path) const;
    void insertParts(quint64 id);
    // The two searches, over a sorted set or a sorted vector of keys; `listed(id)` gives
    // the listed text of a key's id, `counts(id)` whether it takes part.
    template <class Sorted, class Listed_, class Counts>
    static bool inParts(const Sorted& parts, const QString& path, QStringView folded, qsizetype anchor,
                        const Listed_& listed, const Counts& counts);
    template <class Sorted, class Listed_, class Counts>
    static bool holdsTails(const Sorted& tails, const QString& path, QStringView folded,
                           const Listed_& listed, const Counts& counts);

    std::unordered_map<quint64, Listed> listed_;
    // Keys of paths added one by one.
    std::set<Key, KeyLess> parts_; // every listed text from each of its separators
    std::set<Key, KeyLess> tails_; // every listed text from its first separator
    // Keys of the paths of whole lists, sorted at once.
    std::vector<Key> sortedParts_;
    std::vector<Key> sortedTails_;
    std::unordered_set<quint64> plain_; // listed texts without a separator
};
