#pragma once
#include <QString>

#include <functional>

// A hook for tests: acts on a file at the moment a copy or an archive has opened it and
// before it reads it (to change it while it is read, which no timing can catch reliably).
namespace ReadTesting {
// `opened` is called, on the thread that reads, with the path of each file opened so; {}
// ends it.
void setOpened(std::function<void(const QString& path)> opened);
// Whether a hook is set (cheap when none is).
bool set();
void opened(const QString& path);
} // namespace ReadTesting
