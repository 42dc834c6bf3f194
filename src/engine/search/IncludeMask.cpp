/*
 * Sorts each include mask at construction into one of five kinds. Nothing, All, Exact and Suffix
 * are settled by plain comparison; only General masks run the token matcher, which carries the set
 * of reachable name positions forward token by token. Mask and name are both case-folded first. A
 * UTF-8 name is folded into a per-thread buffer, by hand when it is plain ASCII. maskListText
 * turns an include text into "|"-separated masks, and parseList builds one IncludeMask per part.
 */
#include "engine/search/IncludeMask.h"

#include <algorithm>

namespace {

bool isAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Case-folds a UTF-8 name into out; plain ASCII takes the quick road.
void foldUtf8(std::string_view name, std::u16string& out) {
    out.clear();
    // For ASCII, folding is only A-Z to a-z, which is what toCaseFolded gives for those
    // characters, so both roads agree.
    if (isAscii(name)) {
        out.resize(name.size());
        for (size_t i = 0; i < name.size(); ++i) {
            char c = name[i];
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c + 32);
            out[i] = static_cast<char16_t>(c);
        }
        return;
    }
    const QString folded = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).toCaseFolded();
    out.assign(reinterpret_cast<const char16_t*>(folded.utf16()), static_cast<size_t>(folded.size()));
}

std::u16string toU16(const QString& s) {
    return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<size_t>(s.size()));
}

bool hasWildcard(const QString& s) {
    return s.contains(QLatin1Char('*')) || s.contains(QLatin1Char('?'));
}

} // namespace

IncludeMask::IncludeMask(const QString& mask) {
    if (mask.isEmpty()) {
        kind_ = Kind::Nothing;
        return;
    }
    // Only exactly "*" or "*.*" is All; "**" goes to the General matcher.
    if (mask == QLatin1String("*") || mask == QLatin1String("*.*")) {
        kind_ = Kind::All;
        return;
    }
    const QString folded = mask.toCaseFolded();
    const bool endsWithPoint = folded.endsWith(QLatin1Char('.'));
    // A mask ending in a point is left to the General road because its last point must also match
    // the end of the name ("readme." finds "readme").
    if (!hasWildcard(folded) && !endsWithPoint) {
        kind_ = Kind::Exact;
        literal_ = toU16(folded);
        return;
    }
    if (folded.startsWith(QLatin1Char('*')) && !hasWildcard(folded.mid(1)) && !endsWithPoint) {
        // "*.txt" and the like: a point after the star is the name's last point or comes
        // before it, so the mask is a plain ending.
        kind_ = Kind::Suffix;
        literal_ = toU16(folded.mid(1));
        return;
    }
    kind_ = Kind::General;
    const qsizetype n = folded.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = folded.at(i);
        const QChar next = i + 1 < n ? folded.at(i + 1) : QChar();
        if (c == QLatin1Char('?')) {
            tokens_.push_back({Op::DosQm, 0});
        } else if (c == QLatin1Char('*')) {
            // "*." gives the tokens DosStar, DosDot. Against "readme" (no point, starLimit 6) the
            // DosStar reaches 0 to 6, and the DosDot at the end keeps 6, so it matches. Against
            // "a.b.c" (starLimit 3) the DosDot moves only to 2 or 4, never to 5, so it fails.
            tokens_.push_back({next == QLatin1Char('.') ? Op::DosStar : Op::Star, 0});
        } else if (c == QLatin1Char('.') &&
                   (i + 1 == n || next == QLatin1Char('?') || next == QLatin1Char('*'))) {
            tokens_.push_back({Op::DosDot, 0});
        } else {
            tokens_.push_back({Op::Literal, c.unicode()});
        }
    }
}

bool IncludeMask::matches(const QString& name) const {
    if (kind_ == Kind::Nothing)
        return false;
    if (kind_ == Kind::All)
        return true;
    const QString folded = name.toCaseFolded();
    return matchFolded(std::u16string_view(reinterpret_cast<const char16_t*>(folded.utf16()),
                                           static_cast<size_t>(folded.size())));
}

bool IncludeMask::matchesUtf8(std::string_view name) const {
    if (kind_ == Kind::Nothing)
        return false;
    if (kind_ == Kind::All)
        return true;
    // Per thread, so searches on several threads each reuse their own buffer without sharing it.
    thread_local std::u16string buffer;
    foldUtf8(name, buffer);
    return matchFolded(buffer);
}

bool IncludeMask::matchFolded(std::u16string_view name) const {
    switch (kind_) {
    case Kind::Nothing:
        return false;
    case Kind::All:
        return true;
    case Kind::Exact:
        return name == literal_;
    case Kind::Suffix:
        return name.size() >= literal_.size() && name.substr(name.size() - literal_.size()) == literal_;
    case Kind::General:
        break;
    }
    // The set of name positions the mask can have reached, token by token.
    const size_t len = name.size();
    const size_t lastPoint = name.rfind(u'.');
    // starLimit is the index of the name's last point, or the name's length when it has none.
    const size_t starLimit = lastPoint == std::u16string_view::npos ? len : lastPoint;
    // Reused per thread; assign resizes and clears them for each name.
    thread_local std::vector<char> cur, nxt;
    cur.assign(len + 1, 0);
    cur[0] = 1;
    for (const Token& t : tokens_) {
        nxt.assign(len + 1, 0);
        bool any = false;
        for (size_t p = 0; p <= len; ++p) {
            if (!cur[p])
                continue;
            switch (t.op) {
            case Op::Literal:
                if (p < len && name[p] == t.ch)
                    nxt[p + 1] = any = true;
                break;
            case Op::Star:
                for (size_t q = p; q <= len; ++q)
                    nxt[q] = 1;
                any = true;
                // Positions are scanned upward, so every later position is already set and the
                // outer loop can end.
                p = len; // every later position is reached already
                break;
            case Op::DosStar:
                // Any run that stops short of the name's last point.
                for (size_t q = p; q <= std::max(p, starLimit); ++q)
                    nxt[q] = 1;
                any = true;
                break;
            case Op::DosQm:
                if (p < len && name[p] != u'.')
                    nxt[p + 1] = 1;
                else
                    nxt[p] = 1;
                any = true;
                break;
            case Op::DosDot:
                // Consumes a point; at the end of the name it consumes nothing; anywhere else the
                // position dies.
                if (p < len && name[p] == u'.') {
                    nxt[p + 1] = any = true;
                } else if (p == len) {
                    nxt[p] = any = true;
                }
                break;
            }
        }
        if (!any)
            return false;
        cur.swap(nxt);
    }
    return cur[len] != 0;
}

QString IncludeMask::maskListText(const QString& include) {
    // "*.doc, *.txt" becomes "*.doc|*.txt". Blank text becomes "*.*;", which splits into "*.*" and
    // an empty mask. Every space is removed, including spaces inside a mask.
    QString text = include.trimmed().isEmpty() ? QStringLiteral("*.*;") : include;
    text.replace(QLatin1Char(','), QLatin1Char('|'));
    text.replace(QLatin1Char(';'), QLatin1Char('|'));
    text.remove(QLatin1Char(' '));
    return text;
}

std::vector<IncludeMask> IncludeMask::parseList(const QString& maskListText) {
    std::vector<IncludeMask> masks;
    // Empty parts are kept: "a||b" gives three masks, the middle one matching nothing.
    for (const QString& part : maskListText.split(QLatin1Char('|')))
        masks.emplace_back(part);
    return masks;
}

// An empty list matches no name.
bool matchesAnyMask(const std::vector<IncludeMask>& masks, std::string_view utf8Name) {
    return std::any_of(masks.begin(), masks.end(),
                       [&](const IncludeMask& m) { return m.matchesUtf8(utf8Name); });
}
