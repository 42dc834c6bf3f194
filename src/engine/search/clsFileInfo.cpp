#include "engine/search/clsFileInfo.h"

#include <algorithm>

void clsFileInfo::additem(const QString& nam, const QDateTime& oldD, const QDateTime& newD) {
    items_.push_back({nam.toLower(), oldD, newD});
}

void clsFileInfo::RemoveItem(const QString& nam) {
    const QString key = nam.toLower();
    const auto it = std::find_if(items_.begin(), items_.end(), [&](const Item& i) { return i.name == key; });
    if (it != items_.end())
        items_.erase(it);
}

bool clsFileInfo::Exists(const QString& nam, int& n) const {
    const QString key = nam.toLower();
    for (int i = 0; i < ItemCount(); ++i) {
        if (items_[static_cast<size_t>(i)].name == key) {
            n = i;
            return true;
        }
    }
    n = ItemCount();
    return false;
}

QString clsFileInfo::Filename(int j) const {
    return valid(j) ? items_[static_cast<size_t>(j)].name : QString();
}
QDateTime clsFileInfo::OldDate(int j) const {
    return valid(j) ? items_[static_cast<size_t>(j)].oldDate : QDateTime();
}
QDateTime clsFileInfo::NewDate(int j) const {
    return valid(j) ? items_[static_cast<size_t>(j)].newDate : QDateTime();
}

void clsFileInfo::setFilename(int j, const QString& nam) {
    if (valid(j))
        items_[static_cast<size_t>(j)].name = nam.toLower();
}
void clsFileInfo::setOldDate(int j, const QDateTime& d) {
    if (valid(j))
        items_[static_cast<size_t>(j)].oldDate = d;
}
void clsFileInfo::setNewDate(int j, const QDateTime& d) {
    if (valid(j))
        items_[static_cast<size_t>(j)].newDate = d;
}
