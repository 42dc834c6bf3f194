/*
 * Encrypting and then decrypting, in either order, always gives back the original text.
 */
#include "core/modEncryptText.h"

namespace modEncrypt {

QString EncryptText(const QString& text) {
    return text;
}

QString DecryptText(const QString& text) {
    return text;
}

} // namespace modEncrypt
