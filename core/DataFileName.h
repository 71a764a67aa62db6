#pragma once

#include "core/vuskSyncModuleUtil.h"

#include <QHashFunctions>
#include <QString>

// A data file's name as a record or an upload holds it, compared and hashed as its key
// (vuskSyncModule::DataFileKey: case and the kind of separator do not count). The key is made only while a
// name is compared, and only where it differs from the name (upper case, "\"): a set of names holds each once.
struct DataFileName
{
    QString name;

    friend bool operator==(const DataFileName& a, const DataFileName& b)
    {
        return a.name == b.name || vuskSyncModule::DataFileKey(a.name) == vuskSyncModule::DataFileKey(b.name);
    }
    friend size_t qHash(const DataFileName& file, size_t seed = 0)
    {
        return qHash(vuskSyncModule::DataFileKey(file.name), seed);
    }
};
