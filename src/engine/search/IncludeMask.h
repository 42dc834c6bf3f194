#pragma once
#include <QString>
#include <QStringList>

#include <string_view>
#include <vector>

// One include mask of a set ("*.doc", "report??.*"), matched against a file name the way
// the Windows file search matches its wildcards: letters without regard to case; "*" any
// run of characters; "?" any one character but a point, or nothing at a point or at the
// end of the name; a point that ends the mask or comes before "*" or "?" also matches the
// end of the name ("readme.*" finds "readme"); "*" before a point stops at the name's last
// point ("*." finds names without an extension); "*" and "*.*" match every name. An empty
// mask matches nothing. Short 8.3 names do not exist here and play no part.
class IncludeMask {
public:
    explicit IncludeMask(const QString& mask);

    bool matches(const QString& name) const;
    // The same for a name in UTF-8 bytes (as a folder listing gives it).
    bool matchesUtf8(std::string_view name) const;

    bool matchesAll() const { return kind_ == Kind::All; }
    bool matchesNothing() const { return kind_ == Kind::Nothing; }

    // The set's include text as the run makes its mask list from it: blank text means
    // "*.*;", "," and ";" separate masks, blanks are removed; then split at "|" with
    // empty parts kept (they match nothing).
    static QString maskListText(const QString& include);
    static std::vector<IncludeMask> parseList(const QString& maskListText);

private:
    enum class Kind { Nothing, All, Exact, Suffix, General };
    enum class Op : char { Literal, Star, DosStar, DosQm, DosDot };
    struct Token {
        Op op;
        char16_t ch; // case-folded, for Literal
    };

    bool matchFolded(std::u16string_view name) const;

    Kind kind_ = Kind::Nothing;
    std::vector<Token> tokens_;
    std::u16string literal_; // Exact: the whole name; Suffix: what follows the leading "*"
};

// True when any of the masks matches.
bool matchesAnyMask(const std::vector<IncludeMask>& masks, std::string_view utf8Name);
