#pragma once
#include <QString>

// The transform a set text passes on its way to and from the disk. Set files are plain
// text: both directions return their argument unchanged.
namespace modEncrypt {
QString EncryptText(const QString& text);
QString DecryptText(const QString& text);
} // namespace modEncrypt
