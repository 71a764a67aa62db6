#pragma once

#include "transport/ExchangePath.h"

// A location whose protocol name ("name://...") has a registered protocol handler, which connects, loads,
// stores and deletes its data files. Its documents are read and written as files of this computer, as
// those of a path are, and its lock is the document read and then saved.
class ExchangeHandler : public ExchangePath
{
public:
    using ExchangePath::ExchangePath;

    bool connect(const QString& url) override;
    bool deleteDocument(const QString& name, const QString& id) override;
    bool fetch(DataFileTransfer& copy) override;
    // Hands the connection's Retention and Metadata to the handler first, and takes SavedFilename from it.
    bool store(DataFileTransfer& copy) override;
    Lock takeLock(const QString& name, const QString& stamp, QString& heldText) override;
};
