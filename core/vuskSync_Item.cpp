#include "core/vuskSync_Item.h"

#include "base/StdFile.h"
#include "base/StdModulDates.h"
#include "base/StdModulFiles.h"
#include "base/StdModulText.h"
#include "core/HashedLookup.h"
#include "core/vuskSyncModuleSettings.h"
#include "platform/FileSystem.h"

#include <QSet>

#include <algorithm>

#include <vector>

namespace {

bool isSeparator(QChar c)
{
    return c == QLatin1Char('\\') || c == QLatin1Char('/');
}

bool isUrl(const QString& text)
{
    return StdModul::HoldsUrlMark(text);
}

// A path splits into names at "\" and "/" (a web address never); a leading "/" is the name of the
// top-level item of a local path.
bool holdsSeparator(const QString& text)
{
    if (isUrl(text))
        return false;
    for (const QChar c : text) {
        if (isSeparator(c))
            return true;
    }
    return false;
}

qsizetype firstSeparator(const QString& text, qsizetype from = 0)
{
    for (qsizetype i = from; i < text.size(); ++i) {
        if (isSeparator(text.at(i)))
            return i;
    }
    return -1;
}

// The names of a path; at the top a leading "/" is the name of the item for the root of a local path.
// Empty names (doubled or trailing separators) are skipped.
QStringList splitPath(const QString& path, bool atTop)
{
    QStringList names;
    qsizetype start = 0;
    if (atTop && path.startsWith(QLatin1Char('/'))) {
        names.append(QStringLiteral("/"));
        start = 1;
    }
    while (start <= path.size()) {
        qsizetype at = firstSeparator(path, start);
        if (at < 0)
            at = path.size();
        if (at > start)
            names.append(path.mid(start, at - start));
        start = at + 1;
    }
    return names;
}

// Joins a path and a name with the separator the path already uses ("/" for web addresses and when it
// has none). Names are joined as they are: a Linux name may begin or end with blanks.
QString joinName(const QString& path, const QString& name)
{
    if (path.isEmpty())
        return name;
    if (isSeparator(path.back()))
        return path + name;
    QChar separator = QLatin1Char('/');
    if (!isUrl(path) && !path.contains(QLatin1Char('/')) && path.contains(QLatin1Char('\\')))
        separator = QLatin1Char('\\');
    return path + separator + name;
}

QString group(const QString& key)
{
    return key.left(4);
}

// An item's name against a lower-case text, ordered as their lower-case forms are. Names are compared
// over and over while a tree is built: an ASCII name is compared as it stands, without a lower-case copy.
int compareLower(const QString& name, const QString& lower)
{
    if (!QtPrivate::isAscii(QStringView(name)))
        return QString::compare(name.toLower(), lower);
    const qsizetype common = std::min(name.size(), lower.size());
    for (qsizetype i = 0; i < common; ++i) {
        char16_t a = name.at(i).unicode();
        if (a >= u'A' && a <= u'Z')
            a = char16_t(a + (u'a' - u'A'));
        const char16_t b = lower.at(i).unicode();
        if (a != b)
            return a < b ? -1 : 1;
    }
    return name.size() == lower.size() ? 0 : (name.size() < lower.size() ? -1 : 1);
}

// A parent searched with more children than this gets an index of their names.
constexpr qsizetype kIndexChildrenFrom = 16;

} // namespace

vuskSync_Item::~vuskSync_Item()
{
    // A long chain of siblings would otherwise be released by recursion as deep as the chain.
    std::vector<vuskSync_ItemPtr> pending;
    if (m_firstChild)
        pending.push_back(std::move(m_firstChild));
    if (m_nextSibling)
        pending.push_back(std::move(m_nextSibling));
    while (!pending.empty()) {
        vuskSync_ItemPtr item = std::move(pending.back());
        pending.pop_back();
        if (item.use_count() == 1) {
            if (item->m_firstChild)
                pending.push_back(std::move(item->m_firstChild));
            if (item->m_nextSibling)
                pending.push_back(std::move(item->m_nextSibling));
        }
    }
}

QString vuskSync_Item::FullFilename() const
{
    // Names from the item up to its top-level item (or a whole web address), joined from the top down.
    std::vector<const QString*> names{&m_parameterFilename};
    qsizetype size = m_parameterFilename.size();
    vuskSync_ItemPtr item = Parent();
    bool whole = isUrl(m_parameterFilename);
    while (!whole && item && item->Parent()) {
        names.push_back(&item->m_parameterFilename);
        size += item->m_parameterFilename.size() + 1;
        whole = isUrl(item->m_parameterFilename);
        item = item->Parent();
    }
    // joinName from the top down, appended to one string.
    QString path;
    path.reserve(size);
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
        if (!path.isEmpty() && !isSeparator(path.back())) {
            const bool backslash = !isUrl(path) && !path.contains(QLatin1Char('/')) && path.contains(QLatin1Char('\\'));
            path += backslash ? QLatin1Char('\\') : QLatin1Char('/');
        }
        path += **name;
    }
    return path;
}

QString vuskSync_Item::FullFilenameBelow(const QString& parentName) const
{
    return isUrl(m_parameterFilename) ? m_parameterFilename : joinName(parentName, m_parameterFilename);
}

vuskSync_ItemPtr
vuskSync_Item::NewItem(const QString& ky, const QString& pfile, const QString& pid, const QString& pdate)
{
    if (!holdsSeparator(pfile))
        return newChild(ky, pfile, pid, pdate);

    QString rest = pfile;
    const QString own = FullFilename();
    if (!own.isEmpty() && rest.startsWith(own, Qt::CaseInsensitive)) {
        rest = rest.mid(own.size());
        if (!rest.isEmpty() && isSeparator(rest.front()))
            rest = rest.mid(1);
    }
    const QStringList names = splitPath(rest, !Parent());
    if (names.isEmpty())
        return newChild(ky, pfile, pid, pdate);
    vuskSync_ItemPtr current = shared_from_this();
    for (qsizetype i = 0; i + 1 < names.size(); ++i) {
        const QString key = current->Parent() ? current->Key : QStringLiteral("Path");
        current = current->SaveItem(
            key, current->ChildName(key, names.at(i)), QString(), pdate == QLatin1String("?") ? pdate : QString());
    }
    return current->newChild(ky, names.last(), pid, pdate);
}

vuskSync_ItemPtr
vuskSync_Item::newChild(const QString& ky, const QString& pfile, const QString& pid, const QString& pdate)
{
    QString id = pid;
    QString version = pdate;
    bool scan = false;
    bool isNew = false;
    if (id == QLatin1String("scan")) {
        id.clear();
        scan = true;
    }
    if (version == QLatin1String("?")) {
        version.clear();
        isNew = true;
        scan = false;
    }
    auto item = std::make_shared<vuskSync_Item>();
    item->Key = ky;
    item->m_parameterFilename = pfile;
    item->SetParameterID(id);
    item->SetParameterVersion(version);
    item->SetParent(shared_from_this());
    if (isNew)
        item->flags = SyncItemFlag::New;
    else if (scan)
        item->SetInSubFlag(true);
    if (IsScanAbove())
        item->flags = SyncItemFlag::InScan;
    return item;
}

void vuskSync_Item::SetParameterFilename(const QString& name)
{
    ++s_namesChanged;
    const vuskSync_ItemPtr parent = Parent();
    if (parent && parent->m_childIndex) {
        const size_t before = LowerText::hash(m_parameterFilename);
        const size_t after = LowerText::hash(name);
        // An item taken out of its parent is not in the index and stays out.
        if (before != after && parent->m_childIndex->remove(before, this) > 0)
            parent->m_childIndex->insert(after, this);
    }
    m_parameterFilename = name;
}

template <typename Accept>
vuskSync_Item* vuskSync_Item::findChild(const QString& pfile, const QString& lower, Accept accept) const
{
    if (!m_childIndex) {
        vuskSync_Item* found = nullptr;
        qsizetype count = 0;
        for (vuskSync_Item* child = m_firstChild.get(); child; child = child->m_nextSibling.get()) {
            ++count;
            if (!found && accept(*child) && compareLower(child->m_parameterFilename, lower) == 0)
                found = child;
        }
        if (count >= kIndexChildrenFrom) {
            m_childIndex = std::make_unique<QMultiHash<size_t, vuskSync_Item*>>();
            m_childIndex->reserve(count);
            for (vuskSync_Item* child = m_firstChild.get(); child; child = child->m_nextSibling.get())
                m_childIndex->insert(LowerText::hash(child->m_parameterFilename), child);
        }
        return found;
    }
    vuskSync_Item* found = nullptr;
    bool several = false;
    const auto range = m_childIndex->equal_range(LowerText::hash(pfile));
    for (auto it = range.first; it != range.second; ++it) {
        vuskSync_Item* child = *it;
        if (!accept(*child) || compareLower(child->m_parameterFilename, lower) != 0)
            continue;
        several = found != nullptr;
        found = child;
        if (several)
            break;
    }
    if (!several)
        return found;
    // Names that differ only in case: the first of them in the children's order.
    for (vuskSync_Item* child = m_firstChild.get(); child; child = child->m_nextSibling.get()) {
        if (accept(*child) && compareLower(child->m_parameterFilename, lower) == 0)
            return child;
    }
    return nullptr;
}

QString vuskSync_Item::ChildName(const QString& ky, const QString& pfile) const
{
    const QString kind = group(ky);
    const vuskSync_Item* child = findChild(pfile, StdModul::LowerCase(pfile), [&kind](const vuskSync_Item& c) {
        return QStringView(c.Key).left(4) == kind;
    });
    return child ? child->m_parameterFilename : pfile;
}

vuskSync_ItemPtr
vuskSync_Item::SaveItem(const QString& ky, const QString& pfile, const QString& pid, const QString& pdate)
{
    const QString kind = group(ky);
    const QString name = StdModul::LowerCase(pfile);
    vuskSync_ItemPtr found;
    if (pid.isEmpty()) {
        if (vuskSync_Item* child =
                findChild(pfile, name, [&kind](const vuskSync_Item& c) { return QStringView(c.Key).left(4) == kind; }))
            found = child->shared_from_this();
    } else {
        // A match by ID may come before one by name: the children in order.
        for (vuskSync_ItemPtr child = m_firstChild; child && !found; child = child->m_nextSibling) {
            if (QStringView(child->Key).left(4) == kind &&
                (compareLower(child->m_parameterFilename, name) == 0 || child->ParameterID() == pid))
                found = child;
        }
    }
    if (!found)
        return NewItem(ky, pfile, pid, pdate);
    found->SetParameterFilename(pfile);
    found->SetParameterID(pid);
    if (pdate != QLatin1String("?"))
        found->SetParameterVersion(pdate);
    return found;
}

void vuskSync_Item::AdjustSubItems(const QStringList& names, const QString& ky)
{
    for (const QString& name : names) {
        if (!findChild(name, name.toLower(), [](const vuskSync_Item& c) { return c.Key != QLatin1String("-"); }))
            NewItem(ky, name, QString(), QString());
    }
    QSet<QString> listed;
    for (const QString& name : names)
        listed.insert(name.toLower());
    for (vuskSync_ItemPtr child = m_firstChild; child; child = child->m_nextSibling) {
        if (child->Key != QLatin1String("Delete") && child->Key != QLatin1String("-") &&
            !listed.contains(child->m_parameterFilename.toLower()))
            child->Key = QStringLiteral("Delete");
    }
}

qint16 vuskSync_Item::Indent() const
{
    qint16 ancestors = 0;
    for (vuskSync_ItemPtr item = Parent(); item; item = item->Parent())
        ++ancestors;
    return static_cast<qint16>(ancestors - 1);
}

void vuskSync_Item::Remove()
{
    ++s_namesChanged;
    const vuskSync_ItemPtr parent = Parent();
    const vuskSync_ItemPtr prev = PrevSibling();
    vuskSync_Item* self = this;
    if (parent && parent->m_childIndex)
        parent->m_childIndex->remove(LowerText::hash(m_parameterFilename), self);
    // Only an item that is still linked is unlinked: a second Remove changes nothing.
    if (prev) {
        if (prev->m_nextSibling.get() == self)
            prev->m_nextSibling = m_nextSibling;
    } else if (parent && parent->m_firstChild.get() == self) {
        parent->m_firstChild = m_nextSibling;
    }
    if (m_nextSibling) {
        if (m_nextSibling->m_prevSibling.lock().get() == self)
            m_nextSibling->m_prevSibling = m_prevSibling;
    } else if (parent && parent->m_lastChild.lock().get() == self) {
        parent->m_lastChild = m_prevSibling;
    }
}

void vuskSync_Item::SetParent(const vuskSync_ItemPtr& pitm)
{
    const vuskSync_ItemPtr self = shared_from_this();
    ++s_namesChanged;
    m_parent = pitm;
    m_nextSibling.reset();
    m_prevSibling.reset();
    if (pitm->m_childIndex)
        pitm->m_childIndex->insert(LowerText::hash(m_parameterFilename), this);
    if (!pitm->m_firstChild) {
        pitm->m_firstChild = self;
        pitm->m_lastChild = self;
        return;
    }
    const QString kind = group(Key);
    const bool isFolder = Key.startsWith(QLatin1String("Path"));
    const QString name = StdModul::LowerCase(m_parameterFilename);

    // Children come in sorted order (a folder listing, a configuration file), so the new item nearly always
    // belongs at the end. Children of the same kind are kept sorted by this insertion, so when the last of
    // them (passing over items of other kinds that a run renamed to "-" or "Delete") sorts before the new
    // item, no child stops the walk below either: append without the walk, which would cost a pass over
    // all children per insert.
    vuskSync_ItemPtr tail = pitm->LastChild();
    while (tail && QStringView(tail->Key).left(4) != kind && !tail->Key.startsWith(QLatin1String("File")) &&
           !tail->Key.startsWith(QLatin1String("Path")))
        tail = tail->PrevSibling();
    if (tail && !(isFolder && tail->Key.startsWith(QLatin1String("File"))) && QStringView(tail->Key).left(4) == kind &&
        compareLower(tail->m_parameterFilename, name) <= 0) {
        const vuskSync_ItemPtr last = pitm->LastChild();
        last->m_nextSibling = self;
        m_prevSibling = last;
        pitm->m_lastChild = self;
        return;
    }

    vuskSync_ItemPtr stop;
    for (vuskSync_ItemPtr child = pitm->m_firstChild; child; child = child->m_nextSibling) {
        if ((isFolder && child->Key.startsWith(QLatin1String("File"))) ||
            (QStringView(child->Key).left(4) == kind && compareLower(child->m_parameterFilename, name) > 0)) {
            stop = child;
            break;
        }
    }
    if (!stop) {
        const vuskSync_ItemPtr last = pitm->LastChild();
        last->m_nextSibling = self;
        m_prevSibling = last;
        pitm->m_lastChild = self;
        return;
    }
    const vuskSync_ItemPtr before = stop->PrevSibling();
    m_nextSibling = stop;
    stop->m_prevSibling = self;
    if (before) {
        before->m_nextSibling = self;
        m_prevSibling = before;
    } else {
        pitm->m_firstChild = self;
    }
}

QString vuskSync_Item::Icon() const
{
    // The usual keys without a copy of the key (every row of a list asks).
    if (Key == QLatin1String("File") || Key == QLatin1String("FileExclude"))
        return QStringLiteral("file");
    QString icon = Key.toLower();
    icon.remove(QLatin1String("exclude"));
    // A drive, or on this system the root "/", is shown as a drive.
    if (icon == QLatin1String("path") &&
        ((m_parameterFilename.size() == 2 && m_parameterFilename.at(1) == QLatin1Char(':')) ||
         m_parameterFilename == QLatin1String("/")))
        return QStringLiteral("drive");
    return icon;
}

qint16 vuskSync_Item::CheckState() const
{
    if (Key.contains(QLatin1String("Exclude")))
        return 1;
    if (flags == SyncItemFlag::New)
        return 1;
    if (flags == SyncItemFlag::AboveScan)
        return 12;
    return 2;
}

bool vuskSync_Item::IsNoScanAbove() const
{
    return !IsScanAbove();
}

bool vuskSync_Item::IsScanAbove() const
{
    return flags == SyncItemFlag::Scan || flags == SyncItemFlag::InScan;
}

void vuskSync_Item::SetInSubFlag(bool setscan)
{
    SetUpFlag(SyncItemFlag::AboveScan);
    if (setscan)
        flags = SyncItemFlag::Scan;
}

void vuskSync_Item::SetUpFlag(qint16 flg)
{
    if (flags == SyncItemFlag::Plain)
        flags = flg;
    for (vuskSync_ItemPtr item = Parent(); item && item->Parent(); item = item->Parent()) {
        if (item->flags == SyncItemFlag::Plain)
            item->flags = flg;
    }
}

QString vuskSync_Item::ToString() const
{
    return QStringLiteral("ID=") + StdModul::EscapeText(ParameterID()) + QStringLiteral("|Type=file|Text=") +
           StdModul::EscapeText(m_parameterFilename);
}

QString vuskSync_Item::SyncString() const
{
    return SyncData ? SyncData->Data() : QString();
}

void vuskSync_Item::SetVersion(const QString& dat,
                               const QString& file,
                               quint8 checkmethod,
                               const QString& datlokal,
                               const FileSystem::Status* known,
                               int fd)
{
    QString examined = file;
    // The running program is replaced through its waiting update copy: that is the file transferred.
    if (!examined.isEmpty() && examined.compare(vuskSyncModule::ProgramFile(), Qt::CaseInsensitive) == 0)
        examined += QLatin1Char('~');
    const QString localStamp = StdModul::DateToStamp(datlokal);
    const bool datesDiffer = localStamp != StdModul::DateToStamp(dat);
    // One look gives whether the file is there and its length.
    const FileSystem::Status there = known                ? *known
                                     : examined.isEmpty() ? FileSystem::Status()
                                                          : FileSystem::status(examined);
    if (!there.exists || there.folder) {
        SetParameterVersion(datesDiffer ? dat + QStringLiteral("|||") + localStamp : dat);
        return;
    }
    QString version = dat + QLatin1Char('|') + QString::number(there.size);
    const bool withCrc = (checkmethod & 4) != 0;
    if (withCrc)
        version += QLatin1Char('|') + QString::number(fd >= 0 ? StdFile::FileCrc32(fd) : StdFile::FileCrc32(examined));
    if (datesDiffer)
        version += (withCrc ? QString() : QStringLiteral("|")) + QLatin1Char('|') + localStamp;
    SetParameterVersion(version);
}
