#pragma once
#include <QString>

// Error texts of the mail class that more than one of its files raises or takes back: a
// property check removes the very text the connection adds, so both must read the same.
namespace SendMailTexts {

inline const QString kBadSender = QStringLiteral("Missing or Invalid Sender E-mail Address");
inline const QString kBadSmtpHost = QStringLiteral("Invalid or Missing SMTP Host Name");
inline const QString kBadPop3Host = QStringLiteral("Invalid or Missing POP3 Host Name");

} // namespace SendMailTexts
