#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

// The signed list of the files of a program update. It lies beside the update source's index as
// "update.manifest", its Ed25519 signature as "update.manifest.sig" (the 64 raw bytes that
// "openssl pkeyutl -sign -rawin" writes). The manifest is UTF-8 text, lines ended by LF (or CR LF):
//
//   vusk-update-manifest 1
//   <SHA-256 in 64 hex digits> <size in bytes> <name as the index names the file>
//   ...
//
// The signature is checked with the publisher's public key built into the program (CMake setting
// VUSK_UPDATE_PUBLIC_KEY). An update installs only a file whose name is listed, with that size and hash.
class UpdateManifest
{
public:
    static const QString FileName;      // "update.manifest"
    static const QString SignatureName; // "update.manifest.sig"

    struct Entry
    {
        QString name;
        qint64 size = 0;
        QByteArray sha256; // 32 bytes
    };

    // Checks the signature over the manifest's bytes, then reads its lines. False with LastError when the
    // signature does not match the built-in key, no key is built in, or a line is not one of the form
    // above (a manifest is taken whole or not at all).
    bool Read(const QByteArray& manifest, const QByteArray& signature);
    // The entry of a name ("/" and "\" count alike); null when the manifest does not list it.
    const Entry* Find(const QString& name) const;
    // "" when the file holds exactly the entry's bytes (size and SHA-256), else why not.
    static QString CheckFile(const QString& file, const Entry& entry);
    // "" when the manifest lists a file of that name (the last part of an entry's name) whose bytes the
    // file holds exactly, else why not.
    QString CheckProgram(const QString& file, const QString& programName) const;

    // The manifest and signature as read, kept beside a program waiting to replace the running one
    // (Companion) so that its next start can check the waiting file again.
    QByteArray Bytes;
    QByteArray Signature;
    QString LastError;

    // The note beside a waiting program: the signature in base64, LF, the manifest's bytes.
    QByteArray Companion() const;
    // Reads such a note and checks it as Read does.
    bool ReadCompanion(const QByteArray& note);
    // The note's place beside the waiting program file ("<program>~").
    static QString CompanionOf(const QString& pendingProgram);

    // True when the program carries a publisher's key.
    static bool HasPublisherKey();
    // Checks an Ed25519 signature of data against a public key (DER SubjectPublicKeyInfo).
    static bool Verify(const QByteArray& data, const QByteArray& signature, const QByteArray& publicKeyDer);

private:
    bool parse(const QByteArray& manifest);

    QHash<QString, Entry> m_entries;
};
