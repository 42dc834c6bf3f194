#pragma once
#include <QChar>
#include <QString>

namespace AccessKey {
// The access key a caption marks with "&", in lower case; a null QChar when it marks none.
// Only the first doubled "&&" is stepped over.
QChar FromCaption(const QString& caption);
} // namespace AccessKey
