#pragma once

#include "core/DataFileName.h"
#include "core/vuskSync_DataItem.h"

#include <QHash>
#include <QList>
#include <QString>

// The data-file names an index gives out (case and separators do not count, see DataFileName), each with the
// record that has it. An owner keeps the record's line as it stood when the record took the name: its name and
// ID read from there stay what they were even where the record changes later, and the line's bytes are the
// record's own (no copy of a text) while it does not. The names are found by their hash.
class DataFileOwners
{
public:
    struct Owner
    {
        vuskSync_DataItem taken; // the record's line when it took the name
        vuskSync_DataItemPtr record;

        QString name() const;
        QString id() const;
        // The record's file now.
        QString text() const;
    };

    // Makes the record the owner of its data file's name (the one in its line now), in place of any other.
    void take(const vuskSync_DataItemPtr& record);
    // The same, only while no record owns the name; false when one does.
    bool add(const vuskSync_DataItemPtr& record);
    // The owner of the name, or null.
    const Owner* find(const QString& name) const;
    bool isEmpty() const { return m_byHash.isEmpty(); }
    // Gives all of its memory back.
    void clear()
    {
        m_byHash = {};
        m_more = {};
    }

private:
    const Owner* findOwner(const QString& name, size_t hash) const;

    QHash<size_t, Owner> m_byHash;
    // Owners of another name that has the same hash as one above.
    QList<Owner> m_more;
};
