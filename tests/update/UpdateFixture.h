#pragma once

#include "WebDavPeer.h"
#include "core/SyncEngineEvents.h"
#include "support/TempDir.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

// An update source in a real web folder (apache with mod_dav) and an installation beside it: a publisher
// configuration with the variable "App" on <tmp>/release uploads the release into
// http://127.0.0.1:PORT/update/; the installation lies in <tmp>/inst, its backups go to <tmp>/bak.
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
    // The release folder uploaded with "saveversinfo" into the update source.
    void publish();
    // The release holds "prog.bin" (new) and "same.txt"; the installation an older "prog.bin" and the
    // same "same.txt".
    void oneFileToUpdate();
    // Lines of a text file, without their date and time; empty when the file is missing.
    QStringList logLines(const QString& file) const;

    WebDavServer apache;
    TempDir root;
    QString source;  // the update location
    QString release; // <tmp>/release
    QString inst;    // <tmp>/inst
    QString bak;     // <tmp>/bak
};
