#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

// The signed list of the files of a program update. It lies beside the update source's index as
// "update.manifest", its Ed25519 signature as "update.manifest.sig" (the 64 raw bytes that
// "openssl pkeyutl -sign -rawin" writes). The manifest is UTF-8 text, lines ended by LF (or CR LF):
//
//   vusk-update-manifest 2
//   release <the publisher's number of this release; each release has a higher one>
//   <SHA-256 in 64 hex digits> <size in bytes> <name as the index names the file>
//   ...
//
// The signature is checked with the publisher's public key that the program was built with (CMake
// setting VUSK_UPDATE_PUBLIC_KEY, handed over by the program's main). An update installs only a file
// whose name is listed, with that size and hash, and only from a release newer than the installed one.
class UpdateManifest
{
public:
    static const QString FileName;      // "update.manifest"
    static const QString SignatureName; // "update.manifest.sig"
    // The most bytes a manifest and a signature may have: nothing larger is read.
    static constexpr qint64 MaxManifestSize = qint64(4) << 20;
    static constexpr qint64 SignatureSize = 64;

    struct Entry
    {
        QString name;
        qint64 size = 0;
        QByteArray sha256; // 32 bytes
    };

    // Checks the signature over the manifest's bytes, then reads its lines. False with LastError when the
    // signature does not match the publisher's key, the program knows no key, or a line is not one of the
    // form above (a manifest is taken whole or not at all).
    bool Read(const QByteArray& manifest, const QByteArray& signature);
    // The entry of a name ("/" and "\" count alike); null when the manifest does not list it.
    const Entry* Find(const QString& name) const;
    // The names of the entries, in no particular order.
    QStringList Names() const;
    // "" when the file holds exactly the entry's bytes (size and SHA-256), else why not.
    static QString CheckFile(const QString& file, const Entry& entry);
    // "" when the manifest lists a file of that name (the last part of an entry's name) whose bytes the
    // file holds exactly, else why not.
    QString CheckProgram(const QString& file, const QString& programName) const;

    // The manifest and signature as read, kept beside a program waiting to replace the running one
    // (Companion) so that its next start can check the waiting file again.
    QByteArray Bytes;
    QByteArray Signature;
    // The release the manifest names.
    qint64 Release = 0;
    QString LastError;

    // The note beside a waiting program: the signature in base64, LF, the manifest's bytes.
    QByteArray Companion() const;
    // Reads such a note and checks it as Read does.
    bool ReadCompanion(const QByteArray& note);
    // The note's place beside the waiting program file ("<program>~").
    static QString CompanionOf(const QString& pendingProgram);

    // The publisher's public key (DER SubjectPublicKeyInfo; empty = none) and the release the program was
    // built as, for the whole process. The program's main gives what its build names; tests give theirs.
    static void SetPublisher(const QByteArray& publicKeyDer, qint64 programRelease);
    // True when the program knows a publisher's key.
    static bool HasPublisherKey();
    // The release the program was built as (0 = not named).
    static qint64 ProgramRelease();
    // Why a program without a publisher's key takes no update; names the build setting.
    static QString NoKeyText();
    // Checks an Ed25519 signature of data against a public key (DER SubjectPublicKeyInfo).
    static bool Verify(const QByteArray& data, const QByteArray& signature, const QByteArray& publicKeyDer);

private:
    bool parse(const QByteArray& manifest);

    QHash<QString, Entry> m_entries;
};
