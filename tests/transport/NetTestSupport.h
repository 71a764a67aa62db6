#pragma once

#include "support/PeerPort.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <ostream>

// Readable texts in test failure messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

// Runs the event loop until the condition holds or the time is up (a limit for a busy machine); true when
// it holds.
bool waitUntil(const std::function<bool()>& condition, int ms = 30000);

// The script of a peer in tests/peers (name like "ftp_server.py").
QString peerScript(const QString& name);
// A copy of that script in folder, readable by everyone: for a peer run as another user, who may not reach the
// checkout (a clone below a private home). Empty when it cannot be made.
QString peerScriptIn(const QString& folder, const QString& name);

// A self-signed certificate and its key, made with the openssl tool. An address in `altName` goes in as
// an IP entry, anything else as a DNS entry.
bool makeCertificate(
    const QString& folder, const QString& commonName, const QString& altName, QString& cert, QString& key);

// A peer program started for one test and stopped with it. Start waits, bounded, until `readyText`
// shows in its output (or only until it runs when that is empty). The limits are those of a busy machine
// (a python peer may take seconds to import its modules there): a wait ends as soon as its text shows or
// the peer ends.
class PeerProcess
{
public:
    PeerProcess() = default;
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    bool start(const QString& program, const QStringList& args, const QString& readyText, int ms = 60000);
    // A peer that prints as it works (fusefat's debug lines) writes into this file instead of a pipe: a pipe
    // nobody reads while the test waits on something else fills up and stops the peer mid-request.
    void setOutputFile(const QString& file) { outputFile_ = file; }
    void write(const QByteArray& bytes);
    void closeInput();
    // Everything the peer printed so far (standard output and error together).
    QByteArray output();
    bool waitForOutput(const QByteArray& text, int ms = 30000);
    bool waitForExit(int ms = 30000);
    void stop();
    QProcess& process() { return *process_; }

private:
    std::unique_ptr<QProcess> process_;
    QByteArray output_;
    QString outputFile_;
};
