/*
 * Runs desktop-file-validate on one file and folds its exit status and merged output into one
 * string a test can compare with "".
 */
#pragma once

#include <QProcess>
#include <QString>

// What desktop-file-validate says against a desktop-entry file; "" when it accepts the file.
inline QString desktopFileProblems(const QString& file)
{
    QProcess validate;
    validate.setProcessChannelMode(QProcess::MergedChannels);
    validate.start(QStringLiteral("desktop-file-validate"), {file});
    if (!validate.waitForFinished(30000))
        return QStringLiteral("desktop-file-validate did not run: ") + validate.errorString();
    const QString output = QString::fromUtf8(validate.readAll());
    // A silent rejection still needs a text, since "" means accepted; output of a passing run is
    // dropped.
    if (validate.exitStatus() != QProcess::NormalExit || validate.exitCode() != 0)
        return output.isEmpty() ? QStringLiteral("rejected") : output;
    return {};
}
