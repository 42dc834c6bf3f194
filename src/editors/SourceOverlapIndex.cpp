#include "editors/SourceOverlapIndex.h"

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

} // namespace

SourceOverlapIndex::SourceOverlapIndex(const SourceOverlapIndex& other) {
    for (const auto& [id, l] : other.listed_)
        add(id, l.path);
}

SourceOverlapIndex& SourceOverlapIndex::operator=(const SourceOverlapIndex& other) {
    if (this != &other) {
        clear();
        for (const auto& [id, l] : other.listed_)
            add(id, l.path);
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
    listed_.erase(it);
}

void SourceOverlapIndex::clear() {
    parts_.clear();
    tails_.clear();
    plain_.clear();
    listed_.clear();
}

bool SourceOverlapIndex::confirmed(quint64 id, const QString& path) const {
    const auto it = listed_.find(id);
    return it != listed_.end() && overlapsText(it->second.path, path);
}

// A listed text that contains the path: the path's part from its first separator starts
// one of the listed parts, with the path's text before that separator just before it.
bool SourceOverlapIndex::inListed(const QString& path, QStringView f, qsizetype anchor) const {
    const QStringView from = f.mid(anchor);
    const QStringView before = f.left(anchor);
    for (auto it = parts_.lower_bound(Key{from, 0}); it != parts_.end() && it->text.startsWith(from); ++it) {
        const QString& text = listed_.at(it->id).folded;
        const qsizetype at = it->text.data() - text.constData();
        if (at >= anchor && QStringView(text).mid(at - anchor, anchor) == before && confirmed(it->id, path))
            return true;
    }
    return false;
}

// A listed text inside the path: its part from its first separator is a prefix of the
// path's part from one of the path's separators, with its text before that separator just
// before it. The listed parts that are prefixes of one text are found from the largest
// listed part not above it: either that is a prefix, or every shorter prefix is one of
// the text up to where the two part.
bool SourceOverlapIndex::holdsListed(const QString& path, QStringView f) const {
    for (qsizetype j = 0; j < f.size(); ++j) {
        if (!isSeparator(f.at(j)))
            continue;
        QStringView q = f.mid(j);
        while (!q.isEmpty()) {
            auto it = tails_.upper_bound(Key{q, kLastId});
            if (it == tails_.begin())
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
                const Listed& l = listed_.at(same->id);
                if (j >= l.anchor && f.mid(j - l.anchor, l.anchor) == QStringView(l.folded).left(l.anchor) &&
                    confirmed(same->id, path))
                    return true;
                if (same == tails_.begin())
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
    return inListed(path, f, anchor) || holdsListed(path, f);
}
