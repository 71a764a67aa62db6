#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <utility>

// What a publisher of program updates does, for the tests: a manifest of files and its Ed25519 signature
// made with "openssl pkeyutl -sign -rawin", as the README tells. The keys are the test pair in
// tests/update/keys (the build's default public key) and a stranger's key the program does not know.
namespace UpdateSigning {

inline QString PublisherKey()
{
    return QStringLiteral(VUSK_SOURCE_TREE "/tests/update/keys/publisher-test.pem");
}

inline QString StrangerKey()
{
    return QStringLiteral(VUSK_SOURCE_TREE "/tests/update/keys/stranger.pem");
}

// One manifest line: SHA-256, size and name.
inline QByteArray Line(const QString& name, const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex() + ' ' +
           QByteArray::number(bytes.size()) + ' ' + name.toUtf8() + '\n';
}

// The manifest of the files: (name, content) pairs.
inline QByteArray Manifest(const QList<std::pair<QString, QByteArray>>& files)
{
    QByteArray manifest = "vusk-update-manifest 1\n";
    for (const auto& [name, bytes] : files)
        manifest += Line(name, bytes);
    return manifest;
}

// The 64 bytes of the signature; empty when openssl failed.
inline QByteArray Sign(const QByteArray& data, const QString& key = PublisherKey())
{
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("data"));
    const QString out = dir.filePath(QStringLiteral("sig"));
    QFile file(in);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        return {};
    file.close();
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("pkeyutl"),
                   QStringLiteral("-sign"),
                   QStringLiteral("-rawin"),
                   QStringLiteral("-inkey"),
                   key,
                   QStringLiteral("-in"),
                   in,
                   QStringLiteral("-out"),
                   out});
    if (!openssl.waitForFinished(20000) || openssl.exitCode() != 0)
        return {};
    QFile signature(out);
    return signature.open(QIODevice::ReadOnly) ? signature.readAll() : QByteArray();
}

// The note an update leaves beside a waiting program: the signature in base64, LF, the manifest.
inline QByteArray Note(const QByteArray& manifest, const QString& key = PublisherKey())
{
    return Sign(manifest, key).toBase64() + '\n' + manifest;
}

} // namespace UpdateSigning
