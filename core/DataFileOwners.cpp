/*
 * Finds the owner of a data file's name by the name's hash. The first owner with a hash lies in
 * m_byHash, and owners of other names with that same hash go to m_more, so findOwner compares the
 * names themselves before it answers. add refuses a name already owned, while take puts the new
 * owner in the old one's place.
 */
#include "core/DataFileOwners.h"

namespace {

const QString kDataFile = QStringLiteral("DataFile");
const QString kId = QStringLiteral("ID");
const QString kText = QStringLiteral("Text");

size_t hashOf(const QString& name)
{
    return qHash(DataFileName{name});
}

} // namespace

QString DataFileOwners::Owner::name() const
{
    return taken.GetItemValue(kDataFile);
}

QString DataFileOwners::Owner::id() const
{
    return taken.GetItemValue(kId);
}

QString DataFileOwners::Owner::text() const
{
    return record ? record->GetItemValue(kText) : QString();
}

const DataFileOwners::Owner* DataFileOwners::findOwner(const QString& name, size_t hash) const
{
    const auto it = m_byHash.constFind(hash);
    // A hash unknown here has no owner in m_more either: take appends there only when m_byHash
    // already holds the hash.
    if (it == m_byHash.constEnd())
        return nullptr;
    const DataFileName key{name};
    if (DataFileName{it->name()} == key)
        return &*it;
    for (const Owner& owner : m_more) {
        if (DataFileName{owner.name()} == key)
            return &owner;
    }
    return nullptr;
}

void DataFileOwners::take(const vuskSync_DataItemPtr& record)
{
    Owner owner{*record, record};
    // Read from the line just kept, so hash and stored name belong together.
    const QString name = owner.name();
    const size_t hash = hashOf(name);
    // The owner found is one of this object's own.
    if (const Owner* held = findOwner(name, hash))
        *const_cast<Owner*>(held) = std::move(owner);
    else if (m_byHash.contains(hash))
        m_more.append(std::move(owner));
    else
        m_byHash.insert(hash, std::move(owner));
}

bool DataFileOwners::add(const vuskSync_DataItemPtr& record)
{
    const QString name = record->GetItemValue(kDataFile);
    if (findOwner(name, hashOf(name)))
        return false;
    take(record);
    return true;
}

const DataFileOwners::Owner* DataFileOwners::find(const QString& name) const
{
    return findOwner(name, hashOf(name));
}
