#include "editors/SourceOverlapIndex.h"

#include <algorithm>
#include <limits>

namespace {

bool isSeparator(QChar c) {
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

// Each character's case folded one by one, as the case-blind text search compares them.
QString folded(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            const char32_t f = QChar::toCaseFolded(QChar::surrogateToUcs4(c, text.at(i + 1)));
            out += QChar(QChar::highSurrogate(f));
            out += QChar(QChar::lowSurrogate(f));
            ++i;
        } else {
            out += QChar(QChar::toCaseFolded(c.unicode()));
        }
    }
    return out;
}

qsizetype firstSeparator(QStringView text) {
    for (qsizetype i = 0; i < text.size(); ++i)
        if (isSeparator(text.at(i)))
            return i;
    return -1;
}

qsizetype commonPrefix(QStringView a, QStringView b) {
    const qsizetype n = std::min(a.size(), b.size());
    qsizetype i = 0;
    while (i < n && a.at(i) == b.at(i))
        ++i;
    return i;
}

constexpr quint64 kLastId = std::numeric_limits<quint64>::max();

template <class K, class L> auto lowerIn(const std::set<K, L>& s, const K& k) {
    return s.lower_bound(k);
}
template <class K> auto lowerIn(const std::vector<K>& v, const K& k) {
    return std::lower_bound(v.begin(), v.end(), k, typename K::Less());
}
template <class K, class L> auto upperIn(const std::set<K, L>& s, const K& k) {
    return s.upper_bound(k);
}
template <class K> auto upperIn(const std::vector<K>& v, const K& k) {
    return std::upper_bound(v.begin(), v.end(), k, typename K::Less());
}

} // namespace

namespace {
template <class Map> std::vector<std::pair<quint64, QString>> pathsOf(const Map& listed) {
    std::vector<std::pair<quint64, QString>> paths;
    for (const auto& [id, l] : listed)
        paths.emplace_back(id, l.path);
    std::sort(paths.begin(), paths.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return paths;
}
} // namespace

SourceOverlapIndex::SourceOverlapIndex(const SourceOverlapIndex& other) {
    addInOrder(pathsOf(other.listed_));
}

SourceOverlapIndex& SourceOverlapIndex::operator=(const SourceOverlapIndex& other) {
    if (this != &other) {
        clear();
        addInOrder(pathsOf(other.listed_));
    }
    return *this;
}

bool SourceOverlapIndex::overlapsText(const QString& listed, const QString& path) {
    return listed.contains(path, Qt::CaseInsensitive) || path.contains(listed, Qt::CaseInsensitive);
}

void SourceOverlapIndex::add(quint64 id, const QString& path) {
    remove(id);
    Listed& l = listed_[id];
    l.path = path;
    l.folded = folded(path);
    l.anchor = firstSeparator(l.folded);
    insertParts(id);
}

void SourceOverlapIndex::insertParts(quint64 id) {
    const Listed& l = listed_.at(id);
    const QStringView text(l.folded);
    if (l.anchor < 0) {
        plain_.insert(id);
        return;
    }
    tails_.insert(Key{text.mid(l.anchor), id});
    for (qsizetype i = l.anchor; i < text.size(); ++i)
        if (isSeparator(text.at(i)))
            parts_.insert(Key{text.mid(i), id});
}

std::vector<bool> SourceOverlapIndex::addInOrder(const std::vector<std::pair<quint64, QString>>& paths) {
    const size_t n = paths.size();
    std::vector<bool> added(n, false);
    // The list's own texts, and their parts sorted once; a key's id is here the position
    // in the list, so that only earlier paths count.
    std::vector<Listed> own(n);
    std::vector<Key> parts, tails;
    std::vector<size_t> plain;
    for (size_t i = 0; i < n; ++i) {
        Listed& l = own[i];
        l.path = paths[i].second;
        l.folded = folded(l.path);
        l.anchor = firstSeparator(l.folded);
        const QStringView text(l.folded);
        if (l.anchor < 0) {
            plain.push_back(i);
            continue;
        }
        tails.push_back(Key{text.mid(l.anchor), i});
        for (qsizetype c = l.anchor; c < text.size(); ++c)
            if (isSeparator(text.at(c)))
                parts.push_back(Key{text.mid(c), i});
    }
    std::sort(parts.begin(), parts.end(), KeyLess());
    std::sort(tails.begin(), tails.end(), KeyLess());
    std::vector<size_t> plainAdded;

    const auto earlier = [&](quint64 i, size_t j) { return i < j && added[size_t(i)]; };
    const auto overlapsEarlier = [&](size_t j) {
        const Listed& p = own[j];
        const QString& path = p.path;
        for (const size_t i : plainAdded)
            if (overlapsText(own[i].path, path))
                return true;
        if (p.anchor < 0) {
            for (size_t i = 0; i < j; ++i)
                if (added[i] && overlapsText(own[i].path, path))
                    return true;
            return false;
        }
        const auto listed = [&own](quint64 i) -> const Listed& { return own[size_t(i)]; };
        const auto counts = [&](quint64 i) { return earlier(i, j); };
        return inParts(parts, path, p.folded, p.anchor, listed, counts) ||
               holdsTails(tails, path, p.folded, listed, counts);
    };

    for (size_t j = 0; j < n; ++j) {
        if (overlaps(own[j].path) || overlapsEarlier(j))
            continue;
        added[j] = true;
        if (own[j].anchor < 0)
            plainAdded.push_back(j);
    }

    // The listed ones join the index. Their texts move into it whole (the views stay on the
    // same characters), and their keys go in already sorted, each after the one before.
    for (size_t j = 0; j < n; ++j) {
        if (!added[j])
            continue;
        const quint64 id = paths[j].first;
        remove(id);
        listed_[id] = std::move(own[j]);
        if (listed_[id].anchor < 0)
            plain_.insert(id);
    }
    const auto join = [&](const std::vector<Key>& sorted, std::vector<Key>& into) {
        std::vector<Key> mine;
        mine.reserve(sorted.size());
        for (const Key& k : sorted)
            if (added[size_t(k.id)])
                mine.push_back(Key{k.text, paths[size_t(k.id)].first});
        if (!std::is_sorted(mine.begin(), mine.end(), KeyLess()))
            std::sort(mine.begin(), mine.end(), KeyLess());
        if (into.empty()) {
            into = std::move(mine);
            return;
        }
        std::vector<Key> merged;
        merged.reserve(into.size() + mine.size());
        std::merge(into.begin(), into.end(), mine.begin(), mine.end(), std::back_inserter(merged), KeyLess());
        into = std::move(merged);
    };
    join(parts, sortedParts_);
    join(tails, sortedTails_);
    return added;
}

void SourceOverlapIndex::remove(quint64 id) {
    const auto it = listed_.find(id);
    if (it == listed_.end())
        return;
    const Listed& l = it->second;
    const QStringView text(l.folded);
    if (l.anchor < 0) {
        plain_.erase(id);
    } else {
        tails_.erase(Key{text.mid(l.anchor), id});
        for (qsizetype i = l.anchor; i < text.size(); ++i)
            if (isSeparator(text.at(i)))
                parts_.erase(Key{text.mid(i), id});
    }
    if (l.anchor >= 0) {
        const auto ofId = [id](const Key& k) { return k.id == id; };
        sortedParts_.erase(std::remove_if(sortedParts_.begin(), sortedParts_.end(), ofId),
                           sortedParts_.end());
        sortedTails_.erase(std::remove_if(sortedTails_.begin(), sortedTails_.end(), ofId),
                           sortedTails_.end());
    }
    listed_.erase(it);
}

void SourceOverlapIndex::clear() {
    parts_.clear();
    tails_.clear();
    sortedParts_.clear();
    sortedTails_.clear();
    plain_.clear();
    listed_.clear();
}

bool SourceOverlapIndex::confirmed(quint64 id, const QString& path) const {
    const auto it = listed_.find(id);
    return it != listed_.end() && overlapsText(it->second.path, path);
}

// A listed text that contains the path: the path's part from its first separator starts
// one of the listed parts, with the path's text before that separator just before it.
template <class Sorted, class Listed_, class Counts>
bool SourceOverlapIndex::inParts(const Sorted& parts, const QString& path, QStringView f, qsizetype anchor,
                                 const Listed_& listed, const Counts& counts) {
    const QStringView from = f.mid(anchor);
    const QStringView before = f.left(anchor);
    for (auto it = lowerIn(parts, Key{from, 0}); it != parts.end() && it->text.startsWith(from); ++it) {
        if (!counts(it->id))
            continue;
        const Listed& l = listed(it->id);
        const qsizetype at = it->text.data() - l.folded.constData();
        if (at >= anchor && QStringView(l.folded).mid(at - anchor, anchor) == before &&
            overlapsText(l.path, path))
            return true;
    }
    return false;
}

// A listed text inside the path: its part from its first separator is a prefix of the
// path's part from one of the path's separators, with its text before that separator just
// before it. The listed parts that are prefixes of one text are found from the largest
// listed part not above it: either that is a prefix, or every shorter prefix is one of
// the text up to where the two part.
template <class Sorted, class Listed_, class Counts>
bool SourceOverlapIndex::holdsTails(const Sorted& tails, const QString& path, QStringView f,
                                    const Listed_& listed, const Counts& counts) {
    for (qsizetype j = 0; j < f.size(); ++j) {
        if (!isSeparator(f.at(j)))
            continue;
        QStringView q = f.mid(j);
        while (!q.isEmpty()) {
            auto it = upperIn(tails, Key{q, kLastId});
            if (it == tails.begin())
                break;
            --it;
            const QStringView t = it->text;
            const qsizetype common = commonPrefix(t, q);
            if (common < t.size()) {
                q = q.left(common);
                continue;
            }
            // t is a prefix of q: every listed text with this part is a candidate.
            for (auto same = it;; --same) {
                if (same->text != t)
                    break;
                if (counts(same->id)) {
                    const Listed& l = listed(same->id);
                    if (j >= l.anchor &&
                        f.mid(j - l.anchor, l.anchor) == QStringView(l.folded).left(l.anchor) &&
                        overlapsText(l.path, path))
                        return true;
                }
                if (same == tails.begin())
                    break;
            }
            q = q.left(t.size() - 1);
        }
    }
    return false;
}

bool SourceOverlapIndex::overlaps(const QString& path) const {
    if (listed_.empty())
        return false;
    if (path.isEmpty())
        return true; // every text contains the empty one
    for (const quint64 id : plain_)
        if (confirmed(id, path))
            return true;
    const QString f = folded(path);
    const qsizetype anchor = firstSeparator(f);
    if (anchor < 0) {
        // Without a separator the path may lie anywhere inside a listed text.
        for (const auto& [id, l] : listed_)
            if (overlapsText(l.path, path))
                return true;
        return false;
    }
    const auto listed = [this](quint64 id) -> const Listed& { return listed_.at(id); };
    const auto all = [](quint64) { return true; };
    return inParts(parts_, path, f, anchor, listed, all) ||
           inParts(sortedParts_, path, f, anchor, listed, all) || holdsTails(tails_, path, f, listed, all) ||
           holdsTails(sortedTails_, path, f, listed, all);
}
