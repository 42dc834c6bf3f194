#pragma once
#include "ftp/clsFtpClient.h"

#include <QPointer>
#include <QString>

#include <functional>

// Whether a file holds a name in the FTP session's current folder, as the server says for
// that name. A listing alone proves nothing: many servers leave hidden files out of it.
namespace FtpNameCheck {

enum class State {
    Held,    // MDTM gives the name a time, or "LIST -a" lists a file of it
    Free,    // MDTM answers 550 and a "LIST -a" that lists `shown` does not list the name
    Unknown, // anything else: the name counts as held
    Lost,    // the client was released or the wait failed
};

// `shown`: a hidden file known to be in the folder ("" for none); a listing that leaves it
// out may leave the name out too. `wait` lets events through until the client is idle and
// says whether it is.
State check(const QPointer<clsFtpClient>& client, const QString& name, const QString& shown,
            const std::function<bool()>& wait);

// The same for `path` below the current folder ("ts/.x.part"): the name is looked for in
// its own folder, and the session comes back to the current folder afterwards (Lost when
// it cannot). A folder that cannot be entered says nothing about the name (Unknown), unless
// it is gone: refused as missing (550), and not listed in the nearest folder above it that
// can be entered (Free).
State checkPath(const QPointer<clsFtpClient>& client, const QString& path, const std::function<bool()>& wait);

} // namespace FtpNameCheck
