/*
 * Compiles an exclude pattern into a list of tokens, then matches a line by carrying forward the
 * set of line positions that the tokens so far can reach. compile walks the pattern by code
 * points. It folds each run of "*" into one Star and turns each "[...]" into a Set of inclusive
 * ranges. It fails on an unclosed "[" or on a backward range. ExcludeFilter splits the Exclude
 * text into such patterns, and a line is excluded when any one of them matches it.
 */
#include "engine/search/ExcludePattern.h"

#include <algorithm>

std::optional<ExcludePattern> ExcludePattern::compile(const QString& pattern, QString* error) {
    ExcludePattern result;
    result.text_ = pattern;
    // Code points rather than UTF-16 units, here and in matches, so a character outside the BMP
    // takes one "?" or one set position.
    const QList<uint> cps = pattern.toUcs4();
    const qsizetype n = cps.size();
    auto fail = [&](const QString& why) -> std::optional<ExcludePattern> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    for (qsizetype i = 0; i < n; ++i) {
        const char32_t c = cps[i];
        Token t{Op::Literal, c, false, {}};
        if (c == U'?') {
            t.op = Op::Any;
        } else if (c == U'*') {
            // Repeated stars collapse: "a**b" gives the tokens a, Star, b, which match the same
            // lines with one pass fewer.
            if (!result.tokens_.empty() && result.tokens_.back().op == Op::Star)
                continue;
            t.op = Op::Star;
        } else if (c == U'#') {
            t.op = Op::Digit;
        } else if (c == U'[') {
            qsizetype j = i + 1;
            // The first "]" after the "[" closes the set, so "[a]b]" is the set {a} followed by
            // the literals "b" and "]".
            const qsizetype close = [&] {
                for (qsizetype k = j; k < n; ++k)
                    if (cps[k] == U']')
                        return k;
                return qsizetype(-1);
            }();
            if (close < 0)
                return fail(QStringLiteral("a \"[\" without its \"]\""));
            // "[]" adds no token, so "a[]b" matches "ab".
            if (close == j) { // "[]" stands for nothing
                i = close;
                continue;
            }
            t.op = Op::Set;
            if (cps[j] == U'!') {
                t.negate = true;
                ++j;
            }
            while (j < close) {
                const char32_t lo = cps[j];
                // A range needs a character on both sides of the "-" inside the brackets: in
                // "[a-]" and "[-a]" the "-" is a plain entry.
                if (j + 2 < close && cps[j + 1] == U'-') {
                    const char32_t hi = cps[j + 2];
                    // Compared by code point, so "[z-a]" fails to compile.
                    if (hi < lo)
                        return fail(QStringLiteral("the range \"%1-%2\" runs backwards")
                                        .arg(QString::fromUcs4(&lo, 1), QString::fromUcs4(&hi, 1)));
                    t.ranges.emplace_back(lo, hi);
                    j += 3;
                } else {
                    t.ranges.emplace_back(lo, lo);
                    ++j;
                }
            }
            // The loop's ++i resumes just after the "]".
            i = close;
        }
        result.tokens_.push_back(std::move(t));
    }
    return result;
}

bool ExcludePattern::matches(const QString& line) const {
    const QList<uint> text = line.toUcs4();
    const size_t len = static_cast<size_t>(text.size());
    // The set of line positions the pattern can have reached, token by token.
    std::vector<char> cur(len + 1, 0), nxt(len + 1, 0);
    // cur[p] set means the tokens so far can consume exactly the first p code points; index len
    // stands for the end of the line.
    cur[0] = 1;
    for (const Token& t : tokens_) {
        std::fill(nxt.begin(), nxt.end(), 0);
        bool any = false;
        for (size_t p = 0; p <= len; ++p) {
            if (!cur[p])
                continue;
            // Positions are scanned upward, so the first reachable p is the smallest, and filling
            // from it covers every later one.
            if (t.op == Op::Star) {
                std::fill(nxt.begin() + static_cast<std::ptrdiff_t>(p), nxt.end(), 1);
                any = true;
                break;
            }
            // At the end of the line only a Star can still match, by consuming nothing.
            if (p == len)
                continue;
            const char32_t c = text[static_cast<qsizetype>(p)];
            bool ok = false;
            switch (t.op) {
            case Op::Literal:
                ok = c == t.ch;
                break;
            case Op::Any:
                ok = true;
                break;
            case Op::Digit:
                ok = c >= U'0' && c <= U'9';
                break;
            case Op::Set: {
                const bool inList = std::any_of(t.ranges.begin(), t.ranges.end(),
                                                [c](const auto& r) { return c >= r.first && c <= r.second; });
                // A character matches a plain list when it is in it, and a "!" list when it is
                // not.
                ok = inList != t.negate;
                break;
            }
            case Op::Star:
                break;
            }
            if (ok)
                nxt[p + 1] = any = true;
        }
        // With no reachable position no later token can match, so the scan stops early.
        if (!any)
            return false;
        cur.swap(nxt);
    }
    // The whole line must be consumed. For example, "a*c" against "abc": {0}, then {1} after "a",
    // then {1,2,3} after the Star, then {3} after "c", so it matches; "a*c" does not match "abcd".
    return cur[len] != 0;
}

bool ExcludeFilter::excludes(const QString& line) const {
    // An empty filter excludes nothing.
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](const ExcludePattern& p) { return p.matches(line); });
}

std::optional<ExcludeFilter> ExcludeFilter::fromText(const QString& exclude, QString* error) {
    ExcludeFilter filter;
    // "a; ;b" gives the patterns "a" and "b"; blank parts are skipped.
    for (const QString& part : exclude.split(QLatin1Char(';'))) {
        const QString pattern = part.trimmed();
        if (pattern.isEmpty())
            continue;
        QString why;
        auto compiled = ExcludePattern::compile(pattern, &why);
        if (!compiled) {
            if (error)
                *error = QStringLiteral("Invalid exclude pattern \"%1\": %2").arg(pattern, why);
            // The first malformed pattern rejects the whole filter, so none of its patterns apply.
            return std::nullopt;
        }
        filter.patterns.push_back(std::move(*compiled));
    }
    return filter;
}
