#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

#include <optional>

// Decrypts a file with the standard tool the way the system's Blowfish files are made: CBC, the key's
// bytes as the key and the bytes of "40736295" as the IV. The plain bytes, or nothing when the tool fails
// (its message in error, when given).
inline std::optional<QByteArray>
OpenSslBlowfishDecrypt(const QString& file, const QByteArray& key, QString* error = nullptr)
{
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("enc"),
                   QStringLiteral("-d"),
                   QStringLiteral("-bf-cbc"),
                   QStringLiteral("-provider"),
                   QStringLiteral("legacy"),
                   QStringLiteral("-provider"),
                   QStringLiteral("default"),
                   QStringLiteral("-K"),
                   QString::fromLatin1(key.toHex()),
                   QStringLiteral("-iv"),
                   QString::fromLatin1(QByteArray("40736295").toHex()),
                   QStringLiteral("-in"),
                   file});
    const bool finished = openssl.waitForFinished(10000);
    if (!finished || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0) {
        if (error)
            *error = QString::fromLocal8Bit(openssl.readAllStandardError());
        return std::nullopt;
    }
    return openssl.readAllStandardOutput();
}
