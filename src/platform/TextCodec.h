#pragma once
#include <QByteArray>
#include <QString>

// Text files are written as UTF-8 and read as UTF-8, or as Windows-1252 when the bytes
// are not valid UTF-8 (files written by the Windows program). Where the program works on
// character codes ("the ANSI code page") it uses the Windows-1252 table below.
namespace TextCodec {
QByteArray encode(const QString& text);  // UTF-8
QString decode(const QByteArray& bytes); // UTF-8, else Windows-1252
bool isValidUtf8(const QByteArray& bytes);

// Windows-1252: code of a character, or -1 when the code page cannot hold it.
int ansiCode(QChar c);
// Character of a Windows-1252 code (0..255); the five unassigned codes map to U+0081 etc.
QChar ansiChar(int code);
bool fitsAnsi(const QString& text);
QByteArray toAnsi(const QString& text); // only meaningful when fitsAnsi(text)
QString fromAnsi(const QByteArray& bytes);
// The key bytes of a password: Windows-1252 codes when it fits, else its UTF-8 bytes.
QByteArray passwordBytes(const QString& password);
} // namespace TextCodec
