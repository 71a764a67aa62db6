/*
 * Starts peer programs for the network tests, collects what they print and ends them, and prepares
 * the scripts and certificates they need. A started peer lives in one QProcess, and its output is
 * gathered either from a pipe into a buffer or from a file. Waiting for output goes through the
 * same reader that tests call directly, so neither takes text away from the other. The output file
 * has to be set before the start, which is when it is attached.
 */
#include "NetTestSupport.h"

#include "transport/SocketModule.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHostAddress>

#include <csignal>
#include <sys/prctl.h>

bool waitUntil(const std::function<bool()>& condition, int ms)
{
    const QDeadlineTimer deadline(ms);
    while (!condition()) {
        // The condition is tested before the deadline, so it is evaluated at least once even with
        // a limit of 0.
        if (deadline.hasExpired())
            return false;
        SocketModule::PumpMessage(20);
    }
    return true;
}

QString peerScript(const QString& name)
{
    QString root = qEnvironmentVariable("VUSK_SOURCE_DIR");
    if (root.isEmpty())
        root = QStringLiteral(VUSK_SOURCE_TREE);
    return QDir(root).filePath(QStringLiteral("tests/peers/") + name);
}

QString peerScriptIn(const QString& folder, const QString& name)
{
    const QString copy = QDir(folder).filePath(name);
    // QFile::copy refuses an existing target, so a copy from an earlier call has to go first.
    QFile::remove(copy);
    if (!QFile::copy(peerScript(name), copy) ||
        !QFile::setPermissions(
            copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther))
        return QString();
    return copy;
}

bool makeCertificate(
    const QString& folder, const QString& commonName, const QString& altName, QString& cert, QString& key)
{
    cert = folder + QStringLiteral("/") + commonName + QStringLiteral(".crt");
    key = folder + QStringLiteral("/") + commonName + QStringLiteral(".key");
    const bool isAddress = !QHostAddress(altName).isNull();
    QProcess p;
    p.start(QStringLiteral("openssl"),
            {QStringLiteral("req"),
             QStringLiteral("-x509"),
             QStringLiteral("-newkey"),
             QStringLiteral("ec"),
             QStringLiteral("-pkeyopt"),
             QStringLiteral("ec_paramgen_curve:prime256v1"),
             QStringLiteral("-nodes"),
             QStringLiteral("-days"),
             QStringLiteral("2"),
             QStringLiteral("-subj"),
             QStringLiteral("/CN=") + commonName,
             QStringLiteral("-addext"),
             QStringLiteral("subjectAltName=") + (isAddress ? QStringLiteral("IP:") : QStringLiteral("DNS:")) + altName,
             QStringLiteral("-keyout"),
             key,
             QStringLiteral("-out"),
             cert});
    return p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

PeerProcess::~PeerProcess()
{
    stop();
}

bool PeerProcess::start(const QString& program, const QStringList& args, const QString& readyText, int ms)
{
    // Replacing the pointer destroys an earlier QProcess, which kills its program if that still
    // runs.
    process_ = std::make_unique<QProcess>();
    // A peer started again reports afresh (a new port); what the one before printed is gone.
    output_.clear();
    process_->setProcessChannelMode(QProcess::MergedChannels);
    if (!outputFile_.isEmpty())
        process_->setStandardOutputFile(outputFile_);
    // A test that dies (a crash, an abort) takes its peer with it instead of leaving a server running.
    process_->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    process_->start(program, args);
    // The limit applies to each wait separately, so a start can take up to twice `ms`.
    if (!process_->waitForStarted(ms))
        return false;
    if (readyText.isEmpty())
        return true;
    return waitForOutput(readyText.toUtf8(), ms);
}

void PeerProcess::write(const QByteArray& bytes)
{
    process_->write(bytes);
    process_->waitForBytesWritten(1000);
}

void PeerProcess::closeInput()
{
    process_->closeWriteChannel();
}

QByteArray PeerProcess::output()
{
    if (!outputFile_.isEmpty()) {
        QFile file(outputFile_);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Reading empties the pipe, so the pieces are joined here: "REA" and a later "DY" still match
    // "READY".
    if (process_)
        output_ += process_->readAll();
    return output_;
}

bool PeerProcess::waitForOutput(const QByteArray& text, int ms)
{
    const QDeadlineTimer deadline(ms);
    while (!output().contains(text)) {
        // One last look catches text that arrived after the loop's check, just before the peer
        // ended.
        if (deadline.hasExpired() || !process_ || process_->state() == QProcess::NotRunning)
            return output().contains(text);
        process_->waitForReadyRead(50);
        SocketModule::PumpMessage(0);
    }
    return true;
}

bool PeerProcess::waitForExit(int ms)
{
    // A peer that was never started counts as ended.
    return !process_ || process_->state() == QProcess::NotRunning || process_->waitForFinished(ms);
}

void PeerProcess::stop()
{
    if (!process_ || process_->state() == QProcess::NotRunning)
        return;
    process_->terminate();
    // A peer that ignores the polite request for three seconds is killed.
    if (!process_->waitForFinished(3000)) {
        process_->kill();
        process_->waitForFinished(3000);
    }
}
