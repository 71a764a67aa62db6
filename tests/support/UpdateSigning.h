#pragma once

#include "core/UpdateManifest.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <utility>

// What a publisher of program updates does, for the tests: a manifest of files and its Ed25519 signature
// made with "openssl pkeyutl -sign -rawin", as docs/updates.md tells. The keys are the pairs the build made for
// the tests (tests/CMakeLists.txt): the publisher's, which no program of the product knows (only the
// publisher's twin of the program and the code a test gives it to), and a stranger's.
namespace UpdateSigning {

inline QString PublisherKey()
{
    return QStringLiteral(VUSK_TEST_KEYS "/publisher-test.pem");
}

inline QString StrangerKey()
{
    return QStringLiteral(VUSK_TEST_KEYS "/stranger.pem");
}

// The DER form of the public half of a key pair's PEM file ("x.pem" -> "x.pub").
inline QByteArray PublicKeyDer(const QString& key = PublisherKey())
{
    QFile pem(QString(key).replace(QStringLiteral(".pem"), QStringLiteral(".pub")));
    if (!pem.open(QIODevice::ReadOnly))
        return {};
    QByteArray base64;
    for (const QByteArray& line : pem.readAll().split('\n'))
        if (!line.startsWith("-----"))
            base64 += line.trimmed();
    return QByteArray::fromBase64(base64);
}

// While one lives, the code in this process takes updates of the tests' publisher, as a program built with
// its key would (the program counts as release programRelease).
class TrustedPublisher
{
public:
    explicit TrustedPublisher(qint64 programRelease = 0)
    {
        UpdateManifest::SetPublisher(PublicKeyDer(), programRelease);
    }
    ~TrustedPublisher() { UpdateManifest::SetPublisher(QByteArray(), 0); }
    TrustedPublisher(const TrustedPublisher&) = delete;
    TrustedPublisher& operator=(const TrustedPublisher&) = delete;
};

// One manifest line: SHA-256, size and name.
inline QByteArray Line(const QString& name, const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex() + ' ' +
           QByteArray::number(bytes.size()) + ' ' + name.toUtf8() + '\n';
}

// The manifest of release of the files: (name, content) pairs.
inline QByteArray Manifest(const QList<std::pair<QString, QByteArray>>& files, qint64 release = 1)
{
    QByteArray manifest = "vusk-update-manifest 2\nrelease " + QByteArray::number(release) + '\n';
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
