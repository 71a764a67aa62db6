#pragma once

#include "transport/ExchangePath.h"

// Any other location with a scheme: its data files are items that the connection's connectors
// (connector_src, connector_dst) read and store. Like a handler's location, its documents are files of this
// computer and its lock is the document read and then saved; the index records a connector's own measure of
// an item, not a count of bytes.
class ExchangeConnector : public ExchangePath
{
public:
    using ExchangePath::ExchangePath;

    // Refuses, before anything is made, a scheme that no connector serves (the location would otherwise be
    // taken for a folder of this computer).
    bool connect(const QString& url) override;
    bool sizeInBytes() const override { return false; }
    bool fetch(DataFileTransfer& copy) override;
    bool store(DataFileTransfer& copy) override;
    Lock takeLock(const QString& name, const QString& stamp, QString& heldText) override;
};
