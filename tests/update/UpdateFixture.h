#pragma once

#include "WebDavPeer.h"
#include "core/SyncEngineEvents.h"
#include "support/TempDir.h"
#include "support/UpdateSigning.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

// An update source in a real web folder (apache with mod_dav and mod_ssl) and an installation beside it: a
// publisher configuration with the variable "App" on <tmp>/release uploads the release into
// https://127.0.0.1:PORT/update/ and signs its manifest with the test key, each time as a newer release; the
// installation lies in <tmp>/inst, its backups go to <tmp>/bak. The process trusts the server's certificate
// (SSL_CERT_FILE) and takes the test publisher's updates.
class UpdateFixture : public ::testing::Test
{
protected:
    static inline const QDateTime kOld{QDate(2024, 1, 8), QTime(9, 0, 0)};
    static inline const QDateTime kNew{QDate(2024, 6, 3), QTime(14, 30, 0)};

    void SetUp() override;
    void TearDown() override;

    // Writes a file below root with the given modification time.
    void put(const QString& relative, const QByteArray& bytes, const QDateTime& when) const;
    QByteArray read(const QString& relative) const { return root.read(relative); }
    // The release folder uploaded with "saveversinfo" into the update source, and its manifest signed.
    void publish();
    // The manifest of the release ("$App/" and each file's path below it, as the publisher's index names
    // them) with the extra lines, signed with the key through "openssl pkeyutl -sign -rawin" as docs/updates.md
    // tells a publisher to.
    void sign(const QString& key = UpdateSigning::PublisherKey(), const QByteArray& extraLines = QByteArray());
    // The same as a given release (0 = the next one).
    void signRelease(qint64 number, const QString& key = UpdateSigning::PublisherKey());
    // A file of the update folder on the server's disk.
    QString served(const QString& name) const;
    // An attacker's record in the served index: name and a data file that holds bytes.
    void addRecord(const QString& name, const QByteArray& bytes);
    // The release holds "prog.bin" (new) and "same.txt"; the installation an older "prog.bin" and the
    // same "same.txt".
    void oneFileToUpdate();
    // Lines of a text file, without their date and time; empty when the file is missing.
    QStringList logLines(const QString& file) const;

    UpdateSigning::TrustedPublisher publisher;
    TempDir root;
    WebDavServer apache;
    qint64 releaseSigned = 0; // the release last signed
    QString source;           // the update location
    QString release;          // <tmp>/release
    QString inst;             // <tmp>/inst
    QString bak;              // <tmp>/bak
};
