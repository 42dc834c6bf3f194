#pragma once
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

// The saved properties of a control: named values that the host keeps for it between
// sessions. Keys are compared without regard to case, as the host's bag does; the order in
// which keys were written is kept so that a saved bag can be written out in that order.
class PropertyBag {
public:
    PropertyBag() = default;
    explicit PropertyBag(const QVariantMap& values);

    // The stored value, or `defaultValue` when the key is missing.
    QVariant ReadProperty(const QString& name, const QVariant& defaultValue = {}) const;
    // Stores the value. With a default given, a value equal to it is not stored (reading
    // it back with that default gives the same value); without one it is always stored.
    void WriteProperty(const QString& name, const QVariant& value);
    void WriteProperty(const QString& name, const QVariant& value, const QVariant& defaultValue);

    bool contains(const QString& name) const;
    // The keys in the order they were first written (or as the map held them).
    QStringList keys() const { return order_; }
    QVariantMap toMap() const;
    bool isEmpty() const { return order_.isEmpty(); }
    void clear();

    // Typed reads with the conversions the controls need; a value that does not convert
    // gives the default.
    int readInt(const QString& name, int defaultValue) const;
    bool readBool(const QString& name, bool defaultValue) const;
    QString readString(const QString& name, const QString& defaultValue = {}) const;
    quint32 readColor(const QString& name, quint32 defaultValue) const;

private:
    int indexOf(const QString& name) const;

    QStringList order_;
    QVariantList values_;
};
