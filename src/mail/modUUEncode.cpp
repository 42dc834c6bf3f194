/*
 * Turns an attachment file into its encoded text by draining a chunked encoder, Base64 or
 * UUEncode, into one byte array.
 */
#include "mail/modUUEncode.h"

#include "mail/AttachmentEncoders.h"
#include "mail/MailMessage.h"

#include <QCoreApplication>

namespace modUUEncode {

QString Base64EncodeFile(const QString& path) {
    Base64FileEncoder encoder(path);
    QByteArray text;
    while (!encoder.atEnd()) {
        text += encoder.next();
        // Timers and clicks are served while a large file is encoded.
        if (!encoder.atEnd() && QCoreApplication::instance())
            QCoreApplication::processEvents();
    }
    // Base64 output is plain ASCII, so Latin-1 reads it unchanged.
    return QString::fromLatin1(text);
}

QString UUEncodeFile(const QString& path) {
    // The begin line carries the file's name as SafeAttachmentName makes it.
    UUFileEncoder encoder(path, MailMessage::SafeAttachmentName(MailMessage::FileNameFromPath(path)));
    QByteArray text;
    while (!encoder.atEnd())
        text += encoder.next();
    return QString::fromUtf8(text);
}

} // namespace modUUEncode
