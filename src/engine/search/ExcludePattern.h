#pragma once
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// One exclude pattern of a set, matched against a whole list line with regard to case:
// "?" one character, "*" any run of characters (none included), "#" one digit 0-9,
// "[abc]" / "[a-z]" one character of the list, "[!abc]" one character not in it ("-" at
// either end of a list and "!" after its start stand for themselves; "[]" stands for
// nothing); every other character matches itself.
class ExcludePattern {
public:
    // The compiled pattern, or nothing when it is malformed (a "[" without its "]", or a
    // range that runs backwards); error then says why.
    static std::optional<ExcludePattern> compile(const QString& pattern, QString* error = nullptr);

    bool matches(const QString& line) const;
    const QString& text() const { return text_; }

private:
    enum class Op : char { Literal, Any, Star, Digit, Set };
    struct Token {
        Op op;
        char32_t ch = 0;
        bool negate = false;
        std::vector<std::pair<char32_t, char32_t>> ranges;
    };
    QString text_;
    std::vector<Token> tokens_;
};

// The set's exclude patterns: the Exclude text split at ";", each trimmed; empty parts
// are left out. A malformed pattern makes the whole list fail with a reason naming it.
struct ExcludeFilter {
    std::vector<ExcludePattern> patterns;
    bool excludes(const QString& line) const;
    static std::optional<ExcludeFilter> fromText(const QString& exclude, QString* error);
};
