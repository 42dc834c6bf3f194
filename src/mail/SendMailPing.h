#pragma once
#include <QByteArray>
#include <QString>

#include <optional>

// One ICMP echo (ping) over an unprivileged ICMP datagram socket, or a raw ICMP socket
// where the process may open one. Without the permission for either there is no echo.
namespace SendMailPing {

struct EchoReply {
    QString address;        // the replying address, dotted
    qint64 roundTripMs = 0; // from the send to the reply
    QByteArray data;        // the echoed data
};

// Sends one echo request with this data to the IPv4 address (in_addr's s_addr form) and
// waits up to timeoutMs for its reply. Nothing when no ICMP socket could be opened, the
// request could not be sent or no reply came in time.
std::optional<EchoReply> Echo(quint32 address, const QByteArray& data, int timeoutMs);

// Whether this process may open an ICMP socket at all.
bool EchoAvailable();

} // namespace SendMailPing
