/*
 * Answers look-ups from a table in memory: SelectItem picks an entry by its exact, case-sensitive
 * name, and the getters read that entry until the next selection.
 */
#pragma once

#include "core/SyncLocalConnector.h"

#include <QHash>
#include <QStringList>

// Local files as the test lays them out: name -> date, length, CRC. Records every look-up.
class FakeLocalConnector : public SyncLocalConnector
{
public:
    struct File
    {
        QString Datum;
        qint64 length = 0;
        qint32 crc = 0;
    };

    QHash<QString, File> files;
    QStringList lookups;
    int crcReads = 0;

    bool SelectItem(const QString& location) override
    {
        lookups.append(location);
        const auto it = files.constFind(location);
        selected_ = it == files.constEnd() ? nullptr : &it.value();
        return selected_ != nullptr;
    }
    QString SelectedDatum() const override { return selected_ ? selected_->Datum : QString(); }
    qint64 SelectedLength() const override { return selected_ ? selected_->length : 0; }
    qint32 SelectedCRC() override
    {
        ++crcReads;
        return selected_ ? selected_->crc : 0;
    }

private:
    // Points into files, so entries must not be added or removed between SelectItem and the
    // getters. Null after a failed look-up.
    const File* selected_ = nullptr;
};
