/*
 * Sends one ICMP echo request and waits for its own reply. IcmpSocket opens an unprivileged
 * datagram ICMP socket, falls back to a raw one, and closes it when it goes out of scope; raw_
 * tells Echo whether replies carry an IP header and whether the identifier must be checked by
 * hand. Echo builds the 8-byte header with a random identifier and sequence, appends the data and
 * fills in the checksum over the whole packet. It sends the packet, then polls and reads until the
 * deadline, skipping every packet that is not the matching echo reply.
 */
#include "mail/SendMailPing.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace SendMailPing {
namespace {

// ICMP type values; the header is type, code, 16-bit checksum, identifier and sequence, 8 bytes in
// all.
constexpr quint8 kEchoRequest = 8;
constexpr quint8 kEchoReply = 0;
constexpr qsizetype kIcmpHeader = 8;

class IcmpSocket {
public:
    IcmpSocket() {
        // The datagram kind needs no privilege, so it is tried first; when both fail fd_ stays
        // negative and raw_ stays false.
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (fd_ < 0) {
            fd_ = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
            raw_ = fd_ >= 0;
        }
    }
    ~IcmpSocket() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    IcmpSocket(const IcmpSocket&) = delete;
    IcmpSocket& operator=(const IcmpSocket&) = delete;
    int fd() const { return fd_; }
    bool raw() const { return raw_; }

private:
    int fd_ = -1;
    bool raw_ = false;
};

// One's-complement sum of big-endian 16-bit words; an odd last byte is padded with a zero low
// byte, and carries are folded back in. Example: a sum of 0x1FFFE folds to 0xFFFE + 1 = 0xFFFF,
// whose complement is 0x0000.
quint16 checksum(const QByteArray& bytes) {
    quint32 sum = 0;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        sum += (static_cast<quint8>(bytes[i]) << 8) | static_cast<quint8>(bytes[i + 1]);
    if (bytes.size() % 2)
        sum += static_cast<quint8>(bytes.back()) << 8;
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<quint16>(~sum);
}

quint16 u16At(const char* p) {
    return static_cast<quint16>((static_cast<quint8>(p[0]) << 8) | static_cast<quint8>(p[1]));
}

} // namespace

bool EchoAvailable() {
    return IcmpSocket().fd() >= 0;
}

std::optional<EchoReply> Echo(quint32 address, const QByteArray& data, int timeoutMs) {
    IcmpSocket socket;
    if (socket.fd() < 0)
        return std::nullopt;
    // The identifier may be any 16-bit value; the sequence runs from 1 to 0xFFFF and is never 0.
    const quint16 id = static_cast<quint16>(QRandomGenerator::global()->bounded(0x10000));
    const quint16 sequence = static_cast<quint16>(QRandomGenerator::global()->bounded(1, 0x10000));
    QByteArray packet(kIcmpHeader, '\0');
    packet[0] = static_cast<char>(kEchoRequest);
    packet[4] = static_cast<char>(id >> 8);
    packet[5] = static_cast<char>(id & 0xFF);
    packet[6] = static_cast<char>(sequence >> 8);
    packet[7] = static_cast<char>(sequence & 0xFF);
    packet += data;
    // Computed while bytes 2 and 3 are still zero, then written big-endian into them.
    const quint16 sum = checksum(packet);
    packet[2] = static_cast<char>(sum >> 8);
    packet[3] = static_cast<char>(sum & 0xFF);

    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = address;
    // Started before sendto, so the round trip includes the send itself.
    QElapsedTimer clock;
    clock.start();
    // A partial send counts as a failed one.
    if (::sendto(socket.fd(), packet.constData(), static_cast<size_t>(packet.size()), 0,
                 reinterpret_cast<const sockaddr*>(&target), sizeof target) != packet.size())
        return std::nullopt;

    // The deadline starts after the send; each poll waits only for the remaining time, so skipped
    // packets never stretch the total wait past timeoutMs.
    QDeadlineTimer deadline(timeoutMs);
    char buffer[2048];
    for (;;) {
        const qint64 left = deadline.remainingTime();
        if (left <= 0)
            return std::nullopt;
        pollfd p{socket.fd(), POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left));
        // An interrupted wait or read is retried; any other failure or a timeout ends with no
        // reply.
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return std::nullopt;
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t got = ::recvfrom(socket.fd(), buffer, sizeof buffer, 0,
                                       reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return std::nullopt;
        const char* icmp = buffer;
        qsizetype length = got;
        if (socket.raw()) { // a raw socket hands over the IP header as well
            // The low nibble of the first IP byte counts 32-bit words: 5 gives 20 bytes. A value
            // below 20 or past the data is skipped.
            const qsizetype ipHeader = (static_cast<quint8>(buffer[0]) & 0x0F) * 4;
            if (ipHeader < 20 || ipHeader > length)
                continue;
            icmp += ipHeader;
            length -= ipHeader;
        }
        // Only type 0 with code 0 is an echo reply; anything else is skipped.
        if (length < kIcmpHeader || static_cast<quint8>(icmp[0]) != kEchoReply || icmp[1] != 0)
            continue;
        // The kernel sets the identifier of a datagram socket itself and hands it only its
        // own replies; a raw socket sees every reply.
        if ((socket.raw() && u16At(icmp + 4) != id) || u16At(icmp + 6) != sequence)
            continue;
        EchoReply reply;
        // Milliseconds since just before the send.
        reply.roundTripMs = clock.elapsed();
        char text[INET_ADDRSTRLEN] = {};
        if (inet_ntop(AF_INET, &from.sin_addr, text, sizeof text))
            reply.address = QString::fromLatin1(text);
        reply.data = QByteArray(icmp + kIcmpHeader, length - kIcmpHeader);
        return reply;
    }
}

} // namespace SendMailPing
