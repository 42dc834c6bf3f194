#pragma once
#include <QString>
#include <QtGlobal>

class clsFtpSocket;

// The process-wide service behind every clsFtpSocket: which object owns which socket
// handle, the notifiers that watch the handles on the event loop, asynchronous host
// lookups, and the Winsock-style error numbers and texts that the program shows.
//
// Notifications reach the socket objects from the event loop of the one user-interface
// thread, never from inside a call of their own. A dispatcher object exists while a
// socket is registered or a lookup is pending (the "notification window").
namespace modFtpSocketSupport {

// Notification codes, as the socket objects know them.
enum : qint32 { FD_READ = 1, FD_WRITE = 2, FD_ACCEPT = 8, FD_CONNECT = 16, FD_CLOSE = 32 };

// Starts the socket service for the first object; answers the largest datagram size.
qint32 InitWinsockService();
// Ends the service when no socket is registered any more.
void CleanupWinsockService();
bool WinsockStarted();

// Puts the handle under watch for the object (also makes it non-blocking). On failure the
// current error (Err()) holds the number, text and source "MSocketSupport.RegisterSocket".
bool RegisterSocket(qint32 handle, clsFtpSocket* socket);
// Stops watching the handle; false when it was not registered.
bool UnregisterSocket(qint32 handle);
// Which readiness of a registered handle is watched (nothing for other handles).
void WatchRead(qint32 handle, bool on);
void WatchWrite(qint32 handle, bool on);
// Queues a write notification for the handle's current registration; it arrives from the
// event loop behind whatever is queued already, and is dropped when the handle has been
// unregistered (or registered anew) in the meantime.
void PostWriteNotification(qint32 handle);

// Starts an asynchronous lookup of name for the object; its completion reaches the
// object's PostGetHostEvent. Answers the lookup handle, or 0 when the lookup could not be
// started (Err() then holds the reason, source "MSocketSupport.ResolveHost").
qint32 ResolveHost(const QString& name, clsFtpSocket* socket);
// Forgets every lookup of the object: their completions never reach it.
void CancelLookups(clsFtpSocket* socket);

// The dispatcher exists (a socket is registered or a lookup is pending).
bool NotificationWindowExists();

// The text of a socket error number ("Unknown error." outside the table).
QString GetErrorDescription(qint32 number);
// The socket error number of a system error code (errno); 0 for 0.
qint32 ErrorFromErrno(int err);

// A port as a signed 16-bit value (run-time error 6 "Overflow" outside 0..65535), and back.
qint16 PortToShort(qint32 port);
qint32 ShortToPort(qint16 value);

// Dotted IPv4 address of the peer of a connected handle; empty when it cannot be read.
QString PeerAddress(qint32 handle);
// Closes a handle that no object owns (a refused incoming connection).
void CloseHandle(qint32 handle);

} // namespace modFtpSocketSupport
