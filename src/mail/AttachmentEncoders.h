#pragma once
#include <QByteArray>
#include <QFile>
#include <QString>

// Streaming forms of the two attachment encoders. Each reads its file a block at a time
// and hands out the encoded text piece by piece, so a large attachment never sits whole
// in memory; joined, the pieces are exactly the text of modUUEncode::Base64EncodeFile or
// modUUEncode::UUEncodeFile. Failures are raised as VbError.

// Base64 in lines of 68 characters (17 groups), the last line up to 72, each ended by CRLF.
class Base64FileEncoder {
public:
    enum class Missing {
        EncodesToNothing, // modUUEncode::Base64EncodeFile: a missing file gives ""
        Raises,           // a mail's attachment: a missing file is an error
    };
    // A file that does not exist encodes to nothing or raises "File not found", as
    // `missing` says; one that cannot be opened raises.
    explicit Base64FileEncoder(const QString& path, Missing missing = Missing::EncodesToNothing);
    bool atEnd() const { return done_; }
    // The next piece of the text, encoding at most about maxInput bytes of the file.
    QByteArray next(qint64 maxInput = kDefaultBlock);

    static constexpr qint64 kDefaultBlock = 48 * 1024;

private:
    QFile file_;
    qint64 length_ = 0;     // L
    qint64 wholeBytes_ = 0; // L - L mod 3
    qint64 read_ = 0;
    int lineLength_ = 0;
    bool any_ = false;
    bool done_ = false;
};

// One UUEncode block: "begin 664 <name>", data lines of 45 bytes, "`", "end".
class UUFileEncoder {
public:
    // name: the name on the "begin" line. A missing file raises "File not found".
    UUFileEncoder(const QString& path, const QString& name);
    bool atEnd() const { return done_; }
    QByteArray next(qint64 maxInput = kDefaultBlock);

    static constexpr qint64 kDefaultBlock = 45 * 1024;

private:
    QFile file_;
    QString name_;
    qint64 length_ = 0;
    qint64 linesLeft_ = 0; // data lines still to write
    bool begun_ = false;
    bool done_ = false;
};

namespace AttachmentEncoding {
// The UUEncode data line of up to 45 bytes (count character, groups, "`" for blanks), no CRLF.
QByteArray uuLine(const QByteArray& bytes);
} // namespace AttachmentEncoding
