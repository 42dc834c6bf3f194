/*
 * Keeps named values in two parallel lists, order_ for names and values_ for values, so entry i of
 * one always belongs to entry i of the other. Every lookup is a linear, case-insensitive scan
 * through indexOf. Every write either appends to both lists or replaces a value in place. The
 * typed readers sit on ReadProperty and fall back to their default when the key is missing or will
 * not convert.
 */
#include "controls/PropertyBag.h"

// Keys arrive in QMap's sorted, case-sensitive order. Keys differing only in case fold into one
// entry that keeps the first name and the last value: {"A":1, "a":2} leaves "A" holding 2.
PropertyBag::PropertyBag(const QVariantMap& values) {
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        WriteProperty(it.key(), it.value());
}

int PropertyBag::indexOf(const QString& name) const {
    for (int i = 0; i < order_.size(); ++i) {
        if (order_.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QVariant PropertyBag::ReadProperty(const QString& name, const QVariant& defaultValue) const {
    const int i = indexOf(name);
    return i < 0 ? defaultValue : values_.at(i);
}

void PropertyBag::WriteProperty(const QString& name, const QVariant& value) {
    const int i = indexOf(name);
    if (i < 0) {
        order_.append(name);
        values_.append(value);
    } else {
        values_[i] = value;
    }
}

void PropertyBag::WriteProperty(const QString& name, const QVariant& value, const QVariant& defaultValue) {
    // An invalid default turns this check off. A value equal to a valid default removes any stored
    // entry, so a later read with that default returns it.
    if (defaultValue.isValid() && value == defaultValue) {
        const int i = indexOf(name);
        if (i >= 0) {
            order_.removeAt(i);
            values_.removeAt(i);
        }
        return;
    }
    WriteProperty(name, value);
}

bool PropertyBag::contains(const QString& name) const {
    return indexOf(name) >= 0;
}

// QVariantMap sorts its keys case-sensitively, so the written order is lost here.
QVariantMap PropertyBag::toMap() const {
    QVariantMap map;
    for (int i = 0; i < order_.size(); ++i)
        map.insert(order_.at(i), values_.at(i));
    return map;
}

void PropertyBag::clear() {
    order_.clear();
    values_.clear();
}

int PropertyBag::readInt(const QString& name, int defaultValue) const {
    const QVariant v = ReadProperty(name);
    bool ok = false;
    const int n = v.toInt(&ok);
    return ok ? n : defaultValue;
}

bool PropertyBag::readBool(const QString& name, bool defaultValue) const {
    const QVariant v = ReadProperty(name);
    if (!v.isValid())
        return defaultValue;
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    // Numbers, and strings holding them, count as true when nonzero. Only after that is the
    // trimmed text compared in any case, so " TRUE " gives true.
    bool ok = false;
    const qlonglong n = v.toLongLong(&ok);
    if (ok)
        return n != 0;
    const QString s = v.toString().trimmed();
    if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    return defaultValue;
}

QString PropertyBag::readString(const QString& name, const QString& defaultValue) const {
    const QVariant v = ReadProperty(name);
    return v.isValid() ? v.toString() : defaultValue;
}

quint32 PropertyBag::readColor(const QString& name, quint32 defaultValue) const {
    const QVariant v = ReadProperty(name);
    bool ok = false;
    // A signed -2147483633 masks to 0x8000000F.
    const qlonglong n = v.toLongLong(&ok);
    // Colours are saved as 32-bit values; a system colour reference may come back signed.
    return ok ? static_cast<quint32>(n & 0xFFFFFFFFLL) : defaultValue;
}
