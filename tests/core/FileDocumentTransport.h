#pragma once

#include "base/TextFile.h"
#include "core/SyncDocumentTransport.h"

#include <QFile>

// Whole documents as local files, as the connection serves a local exchange folder; a test can make
// the next read fail the way an unreachable server does.
class FileDocumentTransport : public SyncDocumentTransport
{
public:
    QString GetDocument(const QString& location) override
    {
        LastError.clear();
        Missing = false;
        ++reads;
        if (!failRead.isEmpty()) {
            LastError = failRead;
            return QString();
        }
        QString text;
        Missing = !QFile::exists(location);
        if (!Missing && !TextFile::read(location, text))
            LastError = QStringLiteral("cannot read ") + location;
        return text;
    }

    void SaveDocument(const QString& location, const QString& data, bool nohttp) override
    {
        LastError.clear();
        lastNohttp = nohttp;
        if (!TextFile::write(location, data.isEmpty() ? QStringLiteral("-") : data))
            LastError = QStringLiteral("cannot write ") + location;
    }

    QString failRead;
    int reads = 0;
    bool lastNohttp = false;
};
