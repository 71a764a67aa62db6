/*
 * Runs a Python peer script as a child process in front of a server's port and steers it through
 * small files in a temporary folder, whose path is the script's last argument. start() has to
 * succeed before port() means anything; after that the methods only write, remove or read files
 * there. failRequest() clears the folder's earlier orders first, so holdFailure() must follow it.
 */
#include "RequestFront.h"

#include <QFile>

bool RequestFront::start(const QString& script, quint16 upstream)
{
    const QStringList args = {peerScript(script), QString::number(upstream), dir_.path()};
    if (!process_.start(QStringLiteral("/usr/bin/python3"), args, QStringLiteral("READY "))) {
        error = script + QStringLiteral(" did not start: ") + QString::fromUtf8(process_.output());
        return false;
    }
    // The port's digits may still be arriving after "READY ", so the line end is awaited before
    // parsing.
    process_.waitForOutput("\n", 30000);
    const QByteArray out = process_.output();
    // "READY 40123\n" gives 40123; text that is no number gives 0, which start() returns as false.
    port_ = quint16(out.mid(out.indexOf("READY ") + 6).split('\n').value(0).trimmed().toUInt());
    return port_ > 0;
}

void RequestFront::failRequest(int n, Failure how, const QString& pattern)
{
    failNone();
    const char* word = how == Failure::LoseAnswer ? "lose" : how == Failure::ServerError ? "error" : "cut";
    // Written aside and renamed, so the front never reads half of it, and a new file restarts its count.
    QFile spec(dir_.file(QStringLiteral("fail.new")));
    if (!spec.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    // failRequest(2, LoseAnswer, "^MOVE ") writes "2 lose ^MOVE ".
    spec.write(QByteArray::number(n) + ' ' + word + (pattern.isEmpty() ? QByteArray() : ' ' + pattern.toUtf8()));
    spec.close();
    // QFile::rename() does not replace an existing file; failNone() above has removed the old one.
    QFile::rename(spec.fileName(), dir_.file(QStringLiteral("fail")));
}

void RequestFront::holdFailure(const QString& signals)
{
    QFile spec(dir_.file(QStringLiteral("gap.new")));
    if (!spec.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    spec.write(QFile::encodeName(signals));
    spec.close();
    QFile::rename(spec.fileName(), dir_.file(QStringLiteral("gap")));
}

void RequestFront::failNone()
{
    QFile::remove(dir_.file(QStringLiteral("fail")));
    QFile::remove(dir_.file(QStringLiteral("gap")));
    QFile::remove(dir_.file(QStringLiteral("failed")));
}

QString RequestFront::failed() const
{
    QFile log(dir_.file(QStringLiteral("failed")));
    // A missing file reads as "", the same as no failure yet.
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()).trimmed() : QString();
}

QStringList RequestFront::requests() const
{
    QFile log(dir_.file(QStringLiteral("requests.log")));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void RequestFront::setSwitch(const QString& name, bool on)
{
    if (on)
        QFile(dir_.file(name)).open(QIODevice::WriteOnly);
    else
        QFile::remove(dir_.file(name));
}
