#include "support/VirtualDisplay.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLockFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

QString run(const QString& program, const QStringList& arguments, const QString& display = QString())
{
    QProcess process;
    if (!display.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        process.setProcessEnvironment(env);
    }
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(-1))
        return QStringLiteral("(%1 did not run)").arg(program);
    return QString::fromLocal8Bit(process.readAll()).trimmed() +
           (process.exitCode() == 0 ? QString() : QStringLiteral(" (status %1)").arg(process.exitCode()));
}

} // namespace

VirtualDisplay::VirtualDisplay(const QString& screen)
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) {
        why_ = QStringLiteral("no Xvfb on this machine");
        return;
    }
    // Two servers that look for a free display at the same moment can both try one number, and the one that
    // gives it up may take the other's socket with it: the other's clients then reach no server or another
    // test's. The tests' servers look one after the other, and end one after the other.
    QLockFile choosing(QDir::tempPath() + QStringLiteral("/vusk-xvfb-display.lock"));
    choosing.setStaleLockTime(60000);
    if (!choosing.tryLock(120000)) {
        why_ = QStringLiteral("another test's X server took over two minutes to start");
        ADD_FAILURE() << why_.toStdString();
        return;
    }
    // A server that reported its display but answers no client there is named on stderr with what the
    // display's files looked like, and replaced once. A machine with Xvfb that gives no display fails the test
    // instead of skipping it.
    for (int attempt = 0; attempt < 2 && display_.isEmpty(); ++attempt) {
        if (!start(screen)) {
            std::fprintf(stderr, "VirtualDisplay: %s\n", qPrintable(why_));
            stop();
        }
    }
    if (display_.isEmpty())
        ADD_FAILURE() << "no display from Xvfb: " << why_.toStdString();
}

bool VirtualDisplay::start(const QString& screen)
{
    // Xvfb writes the number of the display it took to the descriptor once it listens.
    xvfb_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    xvfb_.start(QStringLiteral("Xvfb"),
                {QStringLiteral("-displayfd"),
                 QStringLiteral("1"),
                 QStringLiteral("-nolisten"),
                 QStringLiteral("tcp"),
                 QStringLiteral("-screen"),
                 QStringLiteral("0"),
                 screen});
    QByteArray number;
    const QDeadlineTimer deadline(30000);
    while (!number.contains('\n') && xvfb_.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        xvfb_.waitForReadyRead(50);
        number += xvfb_.readAllStandardOutput();
    }
    if (!number.contains('\n')) {
        why_ = QStringLiteral("Xvfb did not start");
        return false;
    }
    const QString display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    const QString answer = run(QStringLiteral("xdpyinfo"), {QStringLiteral("-queryExtensions")}, display);
    if (!answer.startsWith(QStringLiteral("name of display:"))) {
        why_ = QStringLiteral("Xvfb reported %1 but answers no client there: %2; Xvfb %3; %4")
                   .arg(display,
                        answer.left(400),
                        xvfb_.state() == QProcess::Running ? QStringLiteral("running")
                                                           : QStringLiteral("ended with %1").arg(xvfb_.exitCode()),
                        run(QStringLiteral("sh"),
                            {QStringLiteral("-c"),
                             QStringLiteral("ls -la /tmp/.X11-unix /tmp/.X*-lock; cat /tmp/.X*-lock; "
                                            "ps -eo pid,ppid,args | grep '[X]vfb'")}));
        return false;
    }
    display_ = display;
    return true;
}

void VirtualDisplay::stop()
{
    if (xvfb_.state() == QProcess::NotRunning)
        return;
    xvfb_.terminate();
    if (!xvfb_.waitForFinished(5000)) {
        xvfb_.kill();
        xvfb_.waitForFinished(5000);
    }
}

VirtualDisplay::~VirtualDisplay()
{
    QLockFile ending(QDir::tempPath() + QStringLiteral("/vusk-xvfb-display.lock"));
    ending.setStaleLockTime(60000);
    const bool held = ending.tryLock(120000);
    stop();
    if (held)
        ending.unlock();
}
