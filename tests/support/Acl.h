#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// Runs setfacl with the arguments; "" when it did, else what it said.
inline QString setfacl(const QStringList& args)
{
    QProcess process;
    process.start(QStringLiteral("setfacl"), args);
    if (process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return {};
    return QStringLiteral("setfacl ") + args.join(QLatin1Char(' ')) + QStringLiteral(": ") +
           QString::fromLocal8Bit(process.readAllStandardError());
}
