#include "support/VirtualDisplay.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLockFile>
#include <QStandardPaths>

VirtualDisplay::VirtualDisplay(const QString& screen)
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) {
        why_ = QStringLiteral("no Xvfb on this machine");
        return;
    }
    // Two servers that look for a free display at the same moment can both try one number, and the one that
    // gives it up may take the other's socket with it: the other's clients then reach no server or another
    // test's. The tests' servers look one after the other.
    QLockFile choosing(QDir::tempPath() + QStringLiteral("/vusk-xvfb-display.lock"));
    choosing.setStaleLockTime(60000);
    if (!choosing.tryLock(120000)) {
        why_ = QStringLiteral("another test's X server took over two minutes to start");
        return;
    }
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
        return;
    }
    display_ = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
}

VirtualDisplay::~VirtualDisplay()
{
    if (xvfb_.state() == QProcess::NotRunning)
        return;
    xvfb_.terminate();
    if (!xvfb_.waitForFinished(5000)) {
        xvfb_.kill();
        xvfb_.waitForFinished(5000);
    }
}
