/*
 * Starts a dbus-daemon on a configuration written into the given folder and takes the address from
 * the first line the daemon prints. The constructor blocks until that line is there or a step
 * fails, and an empty address is how a caller learns that the daemon did not come up.
 */
#include "support/PrivateBus.h"

#include <QDir>
#include <QFile>

PrivateBus::PrivateBus(const QString& folder)
{
    QDir().mkpath(folder);
    const QString config = folder + QStringLiteral("/bus.conf");
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig>\n"
               "  <type>session</type>\n"
               "  <listen>unix:path=" +
               QFile::encodeName(folder) +
               "/bus</listen>\n"
               "  <auth>EXTERNAL</auth>\n"
               "  <policy context=\"default\">\n"
               "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
               "    <allow eavesdrop=\"true\"/>\n"
               "    <allow own=\"*\"/>\n"
               "  </policy>\n"
               "</busconfig>\n");
    // Closing flushes the text, so the daemon finds a complete file.
    file.close();
    // Its complaints (no right to raise the file limit) are no concern of the tests.
    daemon_.setStandardErrorFile(QProcess::nullDevice());
    daemon_.start(
        QStringLiteral("dbus-daemon"),
        {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!daemon_.waitForStarted(10000))
        return;
    // A wait that fails, for instance because the daemon has exited, ends the loop as well.
    while (!daemon_.canReadLine() && daemon_.waitForReadyRead(10000)) {
    }
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
}

PrivateBus::~PrivateBus()
{
    if (daemon_.state() != QProcess::NotRunning) {
        daemon_.terminate();
        // The daemon gets five seconds to end by itself before it is killed.
        if (!daemon_.waitForFinished(5000)) {
            daemon_.kill();
            daemon_.waitForFinished(5000);
        }
    }
}
