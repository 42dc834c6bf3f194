#pragma once
#include <QDateTime>
#include <QString>

#include <vector>

// A list of files with two dates each (the date found and the date to record). Names are
// kept in lower case and compared in lower case. Entries are numbered from 0; reading an
// entry outside the list gives an empty name or an invalid date, writing one is ignored.
class clsFileInfo {
public:
    int ItemCount() const { return static_cast<int>(items_.size()); }

    void additem(const QString& nam, const QDateTime& oldD = {}, const QDateTime& newD = {});
    // Removes the first entry of that name; nothing when there is none.
    void RemoveItem(const QString& nam);
    // True when an entry has that name; n gets its number (ItemCount() when none).
    bool Exists(const QString& nam, int& n) const;

    QString Filename(int j) const;
    QDateTime OldDate(int j) const;
    QDateTime NewDate(int j) const;
    void setFilename(int j, const QString& nam);
    void setOldDate(int j, const QDateTime& d);
    void setNewDate(int j, const QDateTime& d);

private:
    struct Item {
        QString name;
        QDateTime oldDate;
        QDateTime newDate;
    };
    bool valid(int j) const { return j >= 0 && j < ItemCount(); }
    std::vector<Item> items_;
};
