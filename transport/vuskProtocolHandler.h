#pragma once

#include <QString>

// An object that serves the locations of one protocol name ("name://...") for the exchange-folder
// connection. Every operation but GetParameter returns "" on success or an error text.
class vuskProtocolHandler
{
public:
    virtual ~vuskProtocolHandler() = default;

    virtual QString Connect(const QString& location) = 0;
    // Copies the document at the location into the local file.
    virtual QString LoadFile(const QString& location, const QString& localFile) = 0;
    // Stores the local file at the location.
    virtual QString SaveFile(const QString& localFile, const QString& location) = 0;
    virtual QString DeleteFile(const QString& location) = 0;
    virtual QString SetParameter(const QString& name, const QString& value) = 0;
    // "SavedFilename" names where the last SaveFile put the file ("" = not told).
    virtual QString GetParameter(const QString& name) = 0;
};
