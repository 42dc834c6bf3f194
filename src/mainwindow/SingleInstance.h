#pragma once
#include <QString>

#include <functional>
#include <memory>

class QLocalServer;
class QTimer;

// How the single-instance channel treats its clients (tests shorten the times).
struct InstanceChannelTimings {
    int idleClientMs = 5000; // a client that has not asked by then is dropped
    int watchMs = 2000;      // how often the channel looks that it still listens
};

// One running copy of the program per user: the first process holds an exclusive lock on
// a file in the user's configuration folder for as long as it runs; a later process finds
// it held and ends. The system drops the lock when its process ends, however it ends.
//
// The first process also listens on a local socket beside the lock (only this user may
// connect): a later start asks it there to bring its window up, so the program can always
// be reached, also on a desktop without a tray. A client that does not ask within a few
// seconds is dropped, and a channel that stopped listening (the system refused a
// connection, as at the limit of open files) is opened again.
class SingleInstance {
public:
    using ChannelTimings = InstanceChannelTimings;

    SingleInstance();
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

    // While the lock is held: serves the channel; each request to show the window calls
    // onShowRequested on this thread. False when the channel could not be opened now (it
    // is tried again while the lock is held).
    bool listen(std::function<void()> onShowRequested, const ChannelTimings& timings = {});
    // The channel is open and listening.
    bool listening() const;
    // A later start: asks the running copy to bring its window up; false when none answered.
    static bool askToShow(int timeoutMs = 2000);

    static QString lockFilePath();
    static QString channelPath();

    // What a client connects to the channel by, for as long as this lives: the channel's
    // path, or the same file reached through an open descriptor of its folder where the
    // path is longer than a socket's address holds.
    class Address {
    public:
        Address();
        ~Address();
        Address(const Address&) = delete;
        Address& operator=(const Address&) = delete;
        const QString& name() const { return name_; }

    private:
        int folder_ = -1;
        QString name_;
    };

    // The process-wide instance that main() and the main window's load use.
    static SingleInstance& process();

private:
    bool openChannel();
    void closeChannel();

    int fd_ = -1;
    std::unique_ptr<QLocalServer> server_;
    int channelFolder_ = -1; // held while the server is reached through it (see the .cpp)
    std::unique_ptr<QTimer> watch_;
    std::function<void()> onShowRequested_;
    ChannelTimings timings_;
};
