#include "editors/SourceOverlapIndex.h"

#include <QDir>

namespace {

// What a path holds below it begins with this text.
QString below(const QString& comparable) {
    return comparable.endsWith(QLatin1Char('/')) ? comparable : comparable + QLatin1Char('/');
}

} // namespace

QString SourceOverlapIndex::comparable(const QString& path) {
    return path.isEmpty() ? QString() : QDir::cleanPath(path);
}

bool SourceOverlapIndex::overlapsPath(const QString& listed, const QString& path) {
    const QString a = comparable(listed);
    const QString b = comparable(path);
    if (a.isEmpty() || b.isEmpty())
        return false;
    return a == b || b.startsWith(below(a)) || a.startsWith(below(b));
}

void SourceOverlapIndex::add(quint64 id, const QString& path) {
    remove(id);
    const QString key = comparable(path);
    listed_.emplace(id, key);
    sorted_.emplace(key, id);
}

void SourceOverlapIndex::remove(quint64 id) {
    const auto it = listed_.find(id);
    if (it == listed_.end())
        return;
    sorted_.erase({it->second, id});
    listed_.erase(it);
}

void SourceOverlapIndex::clear() {
    listed_.clear();
    sorted_.clear();
}

bool SourceOverlapIndex::overlaps(const QString& path) const {
    const QString key = comparable(path);
    if (key.isEmpty() || sorted_.empty())
        return false;
    const auto listed = [this](const QString& text) {
        const auto it = sorted_.lower_bound({text, 0});
        return it != sorted_.end() && it->first == text;
    };
    // The path itself, or a folder it lies in: each leading run of whole parts.
    for (qsizetype i = 0; i < key.size(); ++i) {
        if (key.at(i) != QLatin1Char('/'))
            continue;
        if (listed(i == 0 ? QStringLiteral("/") : key.left(i)))
            return true;
    }
    if (listed(key))
        return true;
    // A listed path inside it: every such path begins with the path and "/", and the
    // sorted list holds them side by side.
    const QString prefix = below(key);
    const auto it = sorted_.lower_bound({prefix, 0});
    return it != sorted_.end() && it->first.startsWith(prefix);
}
