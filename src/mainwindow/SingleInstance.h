#pragma once
#include <QString>

// One running copy of the program per user: the first process holds an exclusive lock on
// a file in the user's configuration folder for as long as it runs; a later process finds
// it held and ends. The system drops the lock when its process ends, however it ends.
class SingleInstance {
public:
    SingleInstance() = default;
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Takes the lock; false when another process (or another holder) has it.
    bool acquire();
    // Whether someone else holds the lock (false while this object holds it).
    bool anotherInstanceRunning() const;
    // Gives the lock up.
    void release();
    bool held() const { return fd_ >= 0; }

    static QString lockFilePath();

    // The process-wide instance that main() and the main window's load use.
    static SingleInstance& process();

private:
    int fd_ = -1;
};
