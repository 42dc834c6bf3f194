#pragma once
#include <QString>

// The attachment encoders of the mail message: each reads the whole file and returns the
// encoded text with every line ended by CRLF.
namespace modUUEncode {
// Base64 (RFC 4648 alphabet) in lines of 68 characters; the last line may hold 72.
// An empty or missing file gives an empty text; an unreadable one raises VbError.
QString Base64EncodeFile(const QString& path);
// One UUEncode block from "begin 664 " + the file name to "end". A missing file raises
// VbError 53 "File not found".
QString UUEncodeFile(const QString& path);
} // namespace modUUEncode
