#pragma once
#include <QByteArray>
#include <QString>

// How a text goes into a mail body. Sessions here never declare an eight-bit body, so a
// text whose bytes are not plain 7-bit lines goes out quoted-printable, and every text
// part names the character set its bytes are in.
namespace MailBodyEncoding {

// Whether the bytes may stand in a 7-bit body as they are: no byte above 126 and no
// control character but TAB, CR and LF.
bool IsSevenBit(const QByteArray& bytes);

// Quoted-printable of text lines ended by CR LF (the last may lack it); the line ends stay
// hard line breaks. Output lines hold at most 76 characters; "=" and every byte that is not
// printable ASCII become "=XX", as does a blank or TAB at the end of a line and a "." at the
// start of one, so the output never needs the dot rule of the wire.
QByteArray QuotedPrintable(const QByteArray& lines);

// The character set of a text file's bytes, read a block at a time: "us-ascii" when they
// are all ASCII, "utf-8" when they are valid UTF-8, else "windows-1252" (the code page of
// text that is not UTF-8). Empty when the file cannot be read.
QString FileCharset(const QString& path);

} // namespace MailBodyEncoding
