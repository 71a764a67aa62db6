#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

class QFile;
class UnnamedFile;
class WorkTicket;

// SocketModule: Blowfish file and text functions, and the address and notification helpers under Socket.
namespace SocketModule {

// ---- Blowfish files and texts ----------------------------------------------------------------------

// Results of EncryptFile and DecryptFile.
enum CipherResult {
    CipherDone = 0,
    CipherBadData = 1,   // DecryptFile: wrong key or damaged file; the target is deleted
    CipherNoLibrary = 2, // Blowfish is not available; the target is not touched
    CipherFileError = 3, // a file could not be opened, read or written; `errorText` says which
    CipherCancelled = 4, // EncryptFileAway, DecryptFileAway: the ticket was cancelled; no target is left
};

// Bytes of a key text as the cipher takes them: Windows-1252, or UTF-8 when a character has no code there
// (so two different keys never give the same bytes).
QByteArray KeyBytes(const QString& key);

// Encrypts the source file into the target (replaced) in 5000-byte blocks, letting the event loop run once
// per block. An empty key is refused (CipherFileError, the target untouched). An empty source gives an empty
// target.
int EncryptFile(const QString& source, const QString& target, const QString& key, QString* errorText = nullptr);

// The same encryption for a worker thread (see OffThread): it handles no events, reports its bytes into the
// ticket and stops within a block once the ticket is cancelled.
int EncryptFileAway(
    const QString& source, const QString& target, const QString& key, WorkTicket& ticket, QString* errorText = nullptr);

// The same encryption of bytes in memory, written to the end of an open file. On a failure the caller's file
// holds a part and must not be used.
int EncryptBytes(const QByteArray& plain, QFile& target, const QString& key, QString* errorText = nullptr);

// Bytes EncryptBytes' encryption made already (elsewhere, under the same key), written as EncryptBytes writes
// its output: in the same blocks, letting the event loop run once per block; CipherDone or CipherFileError.
int WriteEncryptedBytes(const QByteArray& encrypted, QFile& target, QString* errorText = nullptr);

// Decrypts what EncryptFile made. A wrong key or damaged data gives CipherBadData and leaves no target; an
// empty key is refused as by EncryptFile.
int DecryptFile(const QString& source, const QString& target, const QString& key, QString* errorText = nullptr);

// The same decryption for a worker thread, as EncryptFileAway.
int DecryptFileAway(
    const QString& source, const QString& target, const QString& key, WorkTicket& ticket, QString* errorText = nullptr);

// The same decryption of the open file `source`, read from its start on (its position stays), for a worker thread
// as DecryptFileAway: into `plain` when the file holds no more than `inMemory` bytes, else into `spilled`, a new
// unnamed file on the file system of `folder`. No named file is made. After a failure neither holds anything of
// use.
int DecryptOpenAway(int source,
                    const QString& key,
                    WorkTicket& ticket,
                    qint64 inMemory,
                    const QString& folder,
                    QByteArray& plain,
                    std::shared_ptr<UnnamedFile>& spilled,
                    QString* errorText = nullptr);

// The text's bytes encrypted under the key as one final block, two upper-case hexadecimal digits per byte;
// "" when the key is empty, the text itself when Blowfish is not available.
QString EncryptTextToHex(const QString& text, const QString& key);

// ---- Addresses and names -----------------------------------------------------------------------------
//
// IPv4 addresses travel as 32-bit values in network byte order, as the socket calls take them.

// A dotted address converts directly; a name through the resolver (its first IPv4 address); "" or a name
// that does not resolve gives -1 (which 255.255.255.255 equals too).
qint32 ResolveAddress(const QString& host);
// The host name of the address the text resolves to; "" when there is none.
QString ReverseLookup(const QString& host);
QString HostNameOfAddress(qint32 address);
// The index-th (from 0) IPv4 address of the host as dotted text; "" when it does not resolve or has fewer.
QString HostAddressText(const QString& host, qint16 index);
QString AddressText(qint32 address);
// The IPv4 addresses of this computer's interfaces that are up, loopback addresses last.
QStringList LocalAddresses();

qint16 LowWord(qint32 value);
qint16 HighWord(qint32 value);

void EnableBroadcast(int socket);
// Local port as a signed 16-bit number: above 32767 it reads negative.
qint16 LocalPortOf(int socket);
QString LocalHostName();
// Peer of a connected socket; a failed lookup gives "0.0.0.0" and 0.
QString PeerAddressOf(int socket);
qint32 PeerPortOf(int socket);

// The Winsock error number that stands for an errno value in the texts ("Winsock-Error 10061").
int WinsockError(int errnoValue);

// ---- Waits and notifications ------------------------------------------------------------------------

// Blocks (no events are handled) until the socket can take data, at most `milliseconds`; with 0 or less it
// only looks. True when the socket is writable.
bool WaitWritable(int socket, int milliseconds);

// Waits for the next event of the thread's event loop and handles what has arrived. Never waits longer than
// `maxMs`, so callers keep looking at their cancel flags and deadlines.
void PumpMessage(int maxMs = 100);

// The notification a Socket asks for: a bit set of these events.
enum SocketEvent {
    EventRead = 1,
    EventWrite = 2,
    EventAccept = 8,
    EventConnect = 16,
    EventClose = 32,
};

// What arrives for a socket handle: notifications (`second` = event | Winsock error << 16) and the connect
// timer, whose identifier is the handle. The Socket is found in SocketList by its handle (the last match);
// anything for a handle without a Socket is dropped. Returns 0.
inline constexpr int SocketNotifyMessage = 2000;
inline constexpr int TimerMessage = 0x0113;
qint32 SocketWindowProc(int message, qint32 first, qint32 second);

} // namespace SocketModule
