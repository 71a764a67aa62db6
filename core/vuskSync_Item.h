#pragma once

#include "core/PackedText.h"
#include "core/vuskSync_DataItem.h"

#include <QMultiHash>
#include <QString>
#include <QStringList>

#include <memory>

namespace FileSystem {
struct Status;
}

class vuskSync_Item;
using vuskSync_ItemPtr = std::shared_ptr<vuskSync_Item>;

// Values of vuskSync_Item::flags.
namespace SyncItemFlag {
constexpr qint16 New = -1; // taken over from the index; never written, not a user of a variable
constexpr qint16 Plain = 0;
constexpr qint16 Scan = 1;      // folder scanned for new files
constexpr qint16 AboveScan = 2; // ancestor of a scanned item, or a folder of a written path
constexpr qint16 InScan = 3;    // lies inside a scanned subtree
} // namespace SyncItemFlag

// One node of a configuration's item tree: one folder or file name (a top-level item holds the start of
// a path: "/", a drive, "$" and a variable name, or a whole web address), the ID and version of its last
// synchronisation, and the links of the tree.
//
// A parent owns its first child and each child owns its next sibling; the links back are weak. An item
// taken out with Remove keeps its own links, so a walk that stands on it goes on from it.
class vuskSync_Item : public std::enable_shared_from_this<vuskSync_Item>
{
public:
    vuskSync_Item() = default;
    ~vuskSync_Item();
    vuskSync_Item(const vuskSync_Item&) = delete;
    vuskSync_Item& operator=(const vuskSync_Item&) = delete;

    // "Path", "File", "FileExclude", "PathExclude", "Project", "Url"; "" for the root; "-" removed by a
    // run, "Delete" no longer listed by its project.
    QString Key;
    // The ID and version of the item's last synchronisation, held packed (most are GUIDs and dates with sizes).
    QString ParameterID() const { return m_parameterID.toString(); }
    void SetParameterID(const QString& id) { m_parameterID = id; }
    bool HasParameterID() const { return !m_parameterID.isEmpty(); }
    QString ParameterVersion() const { return m_parameterVersion.toString(); }
    void SetParameterVersion(const QString& version) { m_parameterVersion = version; }
    bool HasParameterVersion() const { return !m_parameterVersion.isEmpty(); }
    // The same without a heap block, for reads that only look at the text (see PackedText::view).
    QStringView ParameterID(PackedText::Buffer& buffer) const { return m_parameterID.view(buffer); }
    const PackedText& PackedParameterID() const { return m_parameterID; }
    QStringView ParameterVersion(PackedText::Buffer& buffer) const { return m_parameterVersion.view(buffer); }
    void SetParameterState(const PackedText& id, const PackedText& version)
    {
        m_parameterID = id;
        m_parameterVersion = version;
    }
    vuskSync_DataItemPtr SyncData;
    qint16 flags = SyncItemFlag::Plain;
    qint16 status = 0;

    // The item's own name. It is set through SetParameterFilename only: a parent finds its children by name.
    const QString& ParameterFilename() const { return m_parameterFilename; }
    void SetParameterFilename(const QString& name);

    vuskSync_ItemPtr Parent() const { return m_parent.lock(); }
    vuskSync_ItemPtr NextSibling() const { return m_nextSibling; }
    vuskSync_ItemPtr PrevSibling() const { return m_prevSibling.lock(); }
    vuskSync_ItemPtr FirstChild() const { return m_firstChild; }
    vuskSync_ItemPtr LastChild() const { return m_lastChild.lock(); }

    // The item's path: its own name behind the names of its ancestors up to the top-level item.
    QString FullFilename() const;
    // The same for an item whose parent's FullFilename is parentName ("" for a top-level item), without a
    // walk up: for walks that pass every item.
    QString FullFilenameBelow(const QString& parentName) const;
    // Counts every change of a name, a parent or a removal in any tree: a path kept from before is still
    // right while the count stays.
    static quint64 NamesChanged() { return s_namesChanged; }
    // A new child; a pfile holding separators becomes a chain of folder items. pid "scan" marks a scanned
    // folder, pdate "?" a new item.
    vuskSync_ItemPtr NewItem(const QString& ky, const QString& pfile, const QString& pid, const QString& pdate);
    // The name of the child of the same kind whose name equals pfile ignoring case; pfile when there is none.
    // A folder found again this way keeps its name: a change of case reaches the items only once it
    // travelled (SyncEngine::FollowNameCase).
    QString ChildName(const QString& ky, const QString& pfile) const;
    // The child of the same kind with that name (or that ID), updated; otherwise a new child.
    vuskSync_ItemPtr SaveItem(const QString& ky, const QString& pfile, const QString& pid, const QString& pdate);
    // Makes the children follow a list of names: missing names become children of key ky, children that
    // the list no longer names get the key "Delete".
    void AdjustSubItems(const QStringList& names, const QString& ky);
    // Depth below the root: 0 for a top-level item, -1 for the root.
    qint16 Indent() const;
    // Unlinks the item from its parent and siblings.
    void Remove();
    // Links the item into pitm's children at its sorted place: folders before files, each kind in
    // ascending lower-case order of the names.
    void SetParent(const vuskSync_ItemPtr& pitm);
    QString Icon() const;
    // 1, 2 or 12 for the check box of the file list.
    qint16 CheckState() const;
    bool IsNoScanAbove() const;
    bool IsScanAbove() const;
    void SetInSubFlag(bool setscan);
    void SetUpFlag(qint16 flg);
    // "ID=" ID "|Type=file|Text=" name.
    QString ToString() const;
    // The text of the item's index record; "" when it has none.
    QString SyncString() const;
    // Records the file's state after a transfer: the record date, size, CRC (bit 4 of checkmethod) and
    // the local date when it differs. known: the file as its own descriptor showed it, where the caller has it;
    // fd: that descriptor (-1 = none), which a CRC reads instead of the file's name.
    void SetVersion(const QString& dat,
                    const QString& file,
                    quint8 checkmethod,
                    const QString& datlokal,
                    const FileSystem::Status* known = nullptr,
                    int fd = -1);

private:
    friend class SyncDocument;

    // A child holding one name, without splitting it.
    vuskSync_ItemPtr newChild(const QString& ky, const QString& pfile, const QString& pid, const QString& pdate);
    // The first child whose name equals pfile ignoring case (lower: its lower-case form) and whose key
    // accept takes; empty when there is none.
    template <typename Accept>
    vuskSync_Item* findChild(const QString& pfile, const QString& lower, Accept accept) const;

    inline static quint64 s_namesChanged = 0;

    QString m_parameterFilename;
    PackedText m_parameterID;
    PackedText m_parameterVersion;
    // The children by the hash of their lower-case names, once a search found many children; kept up to date
    // by SetParent, Remove and SetParameterFilename. A hit is checked against the child's name and key.
    mutable std::unique_ptr<QMultiHash<size_t, vuskSync_Item*>> m_childIndex;

    std::weak_ptr<vuskSync_Item> m_parent;
    vuskSync_ItemPtr m_nextSibling;
    std::weak_ptr<vuskSync_Item> m_prevSibling;
    vuskSync_ItemPtr m_firstChild;
    std::weak_ptr<vuskSync_Item> m_lastChild;
};
