#pragma once
#include <QString>

namespace modGeneral {

// The Base64 form (standard alphabet, "=" padding) of the text's Windows-1252 bytes
// (a character that code page lacks counts as "?"), with CR LF after every `wrap`
// characters when `wrap` is above 0 (none after the last character).
QString Base64Encode(const QString& text, int wrap = 0);

// The number's binary digits without leading zeros ("0" for 0). A negative number raises
// error 5.
QString DecToBin(qint64 number);
// Splits three bytes, given as binary digit texts, into four 6-digit groups.
void SplitToSextets(const QString& byte1, const QString& byte2, const QString& byte3, QString& sextet1,
                    QString& sextet2, QString& sextet3, QString& sextet4);
// The value of a binary digit text.
qint64 BinToDec(const QString& digits);

} // namespace modGeneral
