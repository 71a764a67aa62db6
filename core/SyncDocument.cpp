/*
 * Keeps a configuration's item tree and its directory variables, and translates between stored
 * paths such as "$name\rest" and local ones. The tree hangs below a nameless RootItem; one
 * stepping function drives the deep walks, and its callers filter by flag and icon. Variables live
 * in m_dirNames, which holds their order and spelling, and in m_dirFolders, keyed by lower-case
 * name; SetDir keeps the two in step. ExtendFile looks up a folder, asks for it through
 * SyncDialogs if need be and remembers the last one, so changes of a folder must go through SetDir
 * or ClearDir, which drop that memory.
 */
#include "core/SyncDocument.h"

#include "base/StdLog.h"
#include "base/StdModulFiles.h"
#include "base/StdRes.h"
#include "base/Text.h"
#include "core/SyncDialogs.h"
#include "core/vuskSyncModuleSettings.h"
#include "core/vuskUmfangModule.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

bool isSeparator(QChar c)
{
    return c == QLatin1Char('\\') || c == QLatin1Char('/');
}

qsizetype firstSeparator(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isSeparator(text.at(i)))
            return i;
    }
    return -1;
}

// The variable name of a path "$name\rest" and the rest after the separator.
void splitVariable(const QString& path, QString& name, QString& rest)
{
    // Drops the first character unchecked, so callers test for "$" first. "$Docs\a\b.txt" gives
    // name "Docs" and rest "a\b.txt"; "$Docs" alone gives an empty rest.
    const QString afterDollar = path.mid(1);
    const qsizetype at = firstSeparator(afterDollar);
    name = at < 0 ? afterDollar : afterDollar.left(at);
    rest = at < 0 ? QString() : afterDollar.mid(at + 1);
}

const QString kPathSection = QStringLiteral("Path");

// Moves itm one step of a depth-first walk; enterChildren false passes over its subtree.
bool step(vuskSync_ItemPtr& itm, bool enterChildren)
{
    if (!itm)
        return false;
    if (enterChildren && itm->FirstChild()) {
        itm = itm->FirstChild();
        return true;
    }
    // The Parent test keeps the walk inside the tree: the root has no parent, so no sibling of it
    // is looked for.
    if (itm->Parent() && itm->NextSibling()) {
        itm = itm->NextSibling();
        return true;
    }
    // Climbs until an ancestor has a next sibling and stops below the root. When none has one, the
    // walk is over and itm becomes null.
    for (vuskSync_ItemPtr up = itm->Parent(); up && up->Parent(); up = up->Parent()) {
        if (up->NextSibling()) {
            itm = up->NextSibling();
            return true;
        }
    }
    itm.reset();
    return false;
}

} // namespace

SyncDocument::SyncDocument()
{
    // The methods that start at RootItem use it without a null test, so a root must exist from the
    // beginning.
    ClearItems();
}

void SyncDocument::ClearItems()
{
    RootItem = std::make_shared<vuskSync_Item>();
}

bool SyncDocument::isEmpty() const
{
    return !RootItem || !RootItem->FirstChild();
}

vuskSync_ItemPtr SyncDocument::AddItem(const QString& ky, const QString& txt, const QString& id, const QString& dat)
{
    if (ky == QLatin1String("Url")) {
        // The first top-level "Url" item that matches takes the address, which keeps its full text
        // as name. Without a match the address becomes a top-level item further down.
        for (vuskSync_ItemPtr top = RootItem->FirstChild(); top; top = top->NextSibling()) {
            if (top->Key == QLatin1String("Url") && txt.startsWith(top->ParameterFilename(), Qt::CaseInsensitive))
                return top->SaveItem(ky, txt, id, dat);
        }
    }
    vuskSync_ItemPtr parent = RootItem;
    QString name = txt;
    // An item of a connector location (an Outlook folder) belongs below the folder item that names its
    // folder, under its own name, as the folder's scan adds it; an item of a subfolder below the subfolder's
    // items, made as the scan makes them.
    if (ky != QLatin1String("Url") && txt.contains(QLatin1String("://"))) {
        for (vuskSync_ItemPtr top = RootItem->FirstChild(); top; top = top->NextSibling()) {
            const QString& folder = top->ParameterFilename();
            if (top->Key == QLatin1String("Path") && folder.contains(QLatin1String("://")) &&
                folder.endsWith(QLatin1Char('/')) && txt.size() > folder.size() &&
                txt.startsWith(folder, Qt::CaseInsensitive) && !txt.endsWith(QLatin1Char('/'))) {
                QStringList names = txt.mid(folder.size()).split(QLatin1Char('/'));
                // An empty name comes from a doubled "/", which names no folder. The search goes
                // on, and if no other item fits, the item is saved below the root under its whole
                // text.
                if (names.contains(QString()))
                    continue;
                name = names.takeLast();
                parent = top;
                for (const QString& sub : std::as_const(names))
                    parent = parent->SaveItem(QStringLiteral("Path"), sub, QString(), QString());
                break;
            }
        }
    }
    vuskSync_ItemPtr item = parent->SaveItem(ky, name, id, dat);
    if (!id.isEmpty())
        item->SetParameterID(id);
    if (!dat.isEmpty())
        item->SetParameterVersion(dat);
    return item;
}

void SyncDocument::AddFilePath(const QString& ky, const QString& file)
{
    QStringList names;
    QString rest = file;
    // The leading "/" becomes an item of its own, since the split below drops empty parts and
    // would lose it: "/home/a.txt" gives "/", "home", "a.txt".
    if (rest.startsWith(QLatin1Char('/'))) {
        names.append(QStringLiteral("/"));
        rest = rest.mid(1);
    }
    for (const QString& name : rest.split(QRegularExpression(QStringLiteral("[\\\\/]")), Qt::SkipEmptyParts))
        names.append(name);
    if (names.isEmpty())
        return;
    vuskSync_ItemPtr current = RootItem;
    QList<vuskSync_ItemPtr> folders;
    // Stops one short of the end: the folders go through SaveItem, while the last name is added
    // with newChild under the caller's key.
    for (qsizetype i = 0; i + 1 < names.size(); ++i) {
        current = current->SaveItem(QStringLiteral("Path"), names.at(i), QString(), QString());
        folders.append(current);
    }
    const bool folder = ky == QLatin1String("Path");
    const vuskSync_ItemPtr last =
        current->newChild(ky, names.last(), folder ? QStringLiteral("scan") : QString(), QString());
    folders.append(last);
    for (const vuskSync_ItemPtr& item : std::as_const(folders)) {
        // Changes Plain folders only, so a folder that already carries another flag, such as Scan,
        // is not turned into a mere way to a scanned one.
        if (item->Key == QLatin1String("Path") && item->flags == SyncItemFlag::Plain)
            item->flags = SyncItemFlag::AboveScan;
    }
}

vuskSync_ItemPtr SyncDocument::GetItem(const QString& key, const QString& path) const
{
    // Depth-first over the items whose full path is a beginning of path; an explicit stack, so a deep
    // tree costs no deep recursion.
    QList<vuskSync_ItemPtr> pending{RootItem ? RootItem->FirstChild() : nullptr};
    while (!pending.isEmpty()) {
        vuskSync_ItemPtr item = pending.takeLast();
        if (!item)
            continue;
        const QString full = item->FullFilename();
        if (item->Key == key && full.compare(path, Qt::CaseInsensitive) == 0)
            return item;
        // The sibling is pushed before the child, so the child is taken first and the order stays
        // depth-first. Null pointers may land on the list; they are skipped when taken.
        pending.append(item->NextSibling());
        if (item->FirstChild() && path.startsWith(full, Qt::CaseInsensitive))
            pending.append(item->FirstChild());
    }
    return nullptr;
}

bool SyncDocument::Find(const QString& key, const QString& path)
{
    // Unlike GetItem, this compares expanded paths. ExtendFile may show a dialog and define a
    // variable on the way, so the search can change the document. A variable left undefined
    // expands to "", which equals no real path.
    vuskSync_ItemPtr item = RootItem;
    while (GetNext(item)) {
        if (item->Key == key && ExtendFile(item->FullFilename(), true).compare(path, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void SyncDocument::Remove(const QString& ky, const QString& name)
{
    for (vuskSync_ItemPtr top = RootItem->FirstChild(); top; top = top->NextSibling()) {
        if (top->Key == ky && top->ParameterFilename().compare(name, Qt::CaseInsensitive) == 0) {
            // Leaves at once, because the loop would otherwise step on from an item that has just
            // been unlinked. A second item of the same key and name stays.
            top->Remove();
            return;
        }
    }
}

bool SyncDocument::GetNext(vuskSync_ItemPtr& itm)
{
    return step(itm, true);
}

bool SyncDocument::GetNextTop(vuskSync_ItemPtr& itm)
{
    // An item without a parent is the root, where the walk begins with the first child; from there
    // it moves along siblings. A null itm stays null and ends the walk.
    if (itm)
        itm = itm->Parent() ? itm->NextSibling() : itm->FirstChild();
    return itm != nullptr;
}

bool SyncDocument::GetNextScan(vuskSync_ItemPtr& itm)
{
    // The second argument is worked out from the item being left, before step moves itm: the
    // subtree of a scanned folder is passed over, but its siblings are still reached.
    while (step(itm, itm && itm->flags != SyncItemFlag::Scan)) {
        if (itm->flags == SyncItemFlag::Scan && itm->Icon() == QLatin1String("path"))
            return true;
    }
    return false;
}

bool SyncDocument::GetNextFile(vuskSync_ItemPtr& itm)
{
    // Passing over the subtrees of scanned folders does not suffice, so files flagged InScan or
    // New are also filtered out one by one.
    while (step(itm, itm && itm->flags != SyncItemFlag::Scan)) {
        if (itm->Icon() == QLatin1String("file") && itm->flags != SyncItemFlag::InScan &&
            itm->flags != SyncItemFlag::New)
            return true;
    }
    return false;
}

bool SyncDocument::IsIncludedSync(qint16 kind, const QString& file) const
{
    return vuskUmfangModule::IsIncluded(kind, file, Include, Exclude);
}

void SyncDocument::SetDir(const QString& name, const QString& folder)
{
    // Must be dropped even when the variable is only removed, or ExtendFile would go on using the
    // old folder.
    m_lastVariable = {};
    for (qsizetype i = 0; i < m_dirNames.size(); ++i) {
        if (m_dirNames.at(i).compare(name, Qt::CaseInsensitive) == 0) {
            m_dirFolders.remove(m_dirNames.at(i).toLower());
            m_dirNames.removeAt(i);
            break;
        }
    }
    if (folder.isEmpty())
        return;
    const QString key = name.toLower();
    // Reached when two names differ in the comparison above but share one lower-case form. The
    // older entry stays, so that m_dirNames and m_dirFolders keep matching entries.
    if (m_dirFolders.contains(key))
        return;
    // Stored without its trailing separator; ExtendFile adds one again, and CompactFile checks the
    // character behind the folder.
    m_dirFolders.insert(key, StdModul::RemoveSeparator(folder));
    m_dirNames.append(name);
}

bool SyncDocument::DirPairs(const QString& pairs, QList<std::pair<QString, QString>>& dirs)
{
    dirs.clear();
    static const QRegularExpression pathLike(QStringLiteral(R"([/\\:])"));
    // "A=/x,y,B=/z" gives A the folder "/x,y" and B "/z", as "y" has no "=". In "A=/x,/k=1" the
    // part "/k=1" also goes to A, because its name holds a "/". An empty list has one empty part
    // and yields false.
    for (const QString& part : pairs.split(QLatin1Char(','))) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        const QString name = eq < 0 ? part : part.left(eq);
        if (eq >= 0 && !name.isEmpty() && !name.contains(pathLike))
            dirs.append({name, part.mid(eq + 1)});
        else if (!dirs.isEmpty())
            dirs.last().second += QLatin1Char(',') + part;
        else
            return false;
    }
    return true;
}

void SyncDocument::SetDirs(const QString& pairs, bool localOnlyWhenThere)
{
    QList<std::pair<QString, QString>> dirs;
    if (!DirPairs(pairs, dirs))
        return;
    for (const auto& [name, folder] : std::as_const(dirs)) {
        const QString key = name.toLower();
        if (localOnlyWhenThere && folder.startsWith(QLatin1Char('/')) && !QFileInfo(folder).isDir()) {
            // GetDir must be read before SetDir replaces the folder. An entry already there is
            // kept: after two missing folders in a row it still holds the one from before the
            // first, not a session folder.
            if (!m_savedDirs.contains(key))
                m_savedDirs.insert(key, GetDir(name));
        } else {
            // A folder set the ordinary way is to be saved itself, so the remembered older one is
            // forgotten.
            m_savedDirs.remove(key);
        }
        SetDir(name, folder);
    }
}

QString SyncDocument::GetDir(const QString& name) const
{
    // The configuration's own variables come first and can thus override the built-in names. They
    // are found in any case, while "WinDir" and "WinSysDir" must be spelled exactly so.
    const auto found = m_dirFolders.constFind(name.toLower());
    if (found != m_dirFolders.constEnd())
        return found.value();
    if (name == QLatin1String("WinDir"))
        return StdModul::RemoveSeparator(StdModul::WindowsFolder());
    if (name == QLatin1String("WinSysDir"))
        return StdModul::RemoveSeparator(StdModul::SystemFolder());
    return QString();
}

void SyncDocument::ClearDir()
{
    m_lastVariable = {};
    m_dirNames.clear();
    m_dirFolders.clear();
    m_dirsRead.clear();
    // With the cancelled questions and the logged names forgotten too, an undefined variable is
    // asked for and reported afresh.
    m_declinedDirs.clear();
    m_undefinedSaid.clear();
    m_savedDirs.clear();
}

qint32 SyncDocument::CountDir() const
{
    return static_cast<qint32>(m_dirNames.size());
}

QString SyncDocument::GetDirKey(qint32 n) const
{
    // Counts from 1, so n = 1 reads index 0; an n outside the range gives "".
    return n >= 1 && n <= CountDir() ? m_dirNames.at(n - 1) : QString();
}

bool SyncDocument::IsDefinedVar(const QString& path) const
{
    if (!path.startsWith(QLatin1Char('$')))
        return true;
    QString name;
    QString rest;
    splitVariable(path, name, rest);
    // Looks in the same places as ExtendFile, but without asking, logging or taking the folder
    // over into the configuration.
    return !GetDir(name).isEmpty() || !vuskSyncModule::GetIniValue(kPathSection, name, QString()).isEmpty() ||
           !vuskSyncModule::GetSetting(kPathSection, name, QString()).isEmpty();
}

QString SyncDocument::ExtendFile(const QString& path, bool ask)
{
    if (!path.startsWith(QLatin1Char('$')))
        return path;
    // The files of a configuration lie below a few variables, one after another: the folder of the last one
    // is kept until a folder of a variable changes.
    const QStringView afterDollar = QStringView(path).sliced(1);
    const auto separator = std::find_if(afterDollar.begin(), afterDollar.end(), isSeparator);
    const QStringView variable = afterDollar.first(separator - afterDollar.begin());
    // Compares the spelling exactly; the same variable in another case takes the long way below,
    // which ignores case, and reaches the same folder.
    if (m_lastVariable.valid && variable == m_lastVariable.name) {
        QString local;
        local.reserve(m_lastVariable.folder.size() + afterDollar.size() - variable.size());
        local += m_lastVariable.folder;
        if (separator != afterDollar.end()) {
            // Converts only what follows the folder, as the long way does with LocalPath; both
            // ways must give the same result. With the folder "/data/", "$Docs\a\b.txt" becomes
            // "/data/a/b.txt".
            const qsizetype restAt = local.size();
            local += afterDollar.sliced(variable.size() + 1);
            if (m_lastVariable.localPath)
                std::replace(local.begin() + restAt, local.end(), QChar(u'\\'), QChar(u'/'));
        }
        return local;
    }
    QString name;
    QString rest;
    splitVariable(path, name, rest);
    const bool known = m_dirFolders.contains(name.toLower());
    QString folder = GetDir(name);
    if (folder.isEmpty()) {
        // The order decides which folder wins: the configuration, then the ini file, then the
        // settings, and last the user.
        folder = vuskSyncModule::GetIniValue(kPathSection, name, QString());
        if (folder.isEmpty())
            folder = vuskSyncModule::GetSetting(kPathSection, name, QString());
        if (folder.isEmpty()) {
            // Without a folder the path would name a place relative to whatever the current folder is: the
            // caller gets nothing and skips the item, and the log names the variable once, not every item.
            const auto undefined = [this, &name] {
                if (!m_undefinedSaid.contains(name.toLower())) {
                    m_undefinedSaid.insert(name.toLower());
                    StdLog::WriteLog(StdRes::GetText(Text::VariableUndefined) + QStringLiteral(": $") + name,
                                     1,
                                     StdLog::LogKind::Warning);
                }
                return QString();
            };
            if (!ask)
                return undefined();
            // A question cancelled once is not asked again for every further item of the variable.
            if (!m_declinedDirs.contains(name.toLower()))
                folder = askForFolder(name);
            if (folder.isEmpty()) {
                // Nobody gave a folder: the item is passed over rather than put somewhere unasked.
                m_declinedDirs.insert(name.toLower(), name);
                return undefined();
            }
        }
        // A folder found outside the configuration becomes one of its variables, so the next path
        // finds it directly.
        SetDir(name, folder);
    }
    // A variable's folder on this computer takes the rest of the path in the local form.
    const bool localPath = folder.startsWith(QLatin1Char('/'));
    if (localPath)
        rest = StdModul::LocalPath(rest);
    const QString base = StdModul::AddSeparator(folder);
    // Has to follow SetDir, which clears m_lastVariable. A built-in folder is not in m_dirFolders
    // and is therefore looked up anew each time.
    if (known || m_dirFolders.contains(name.toLower()))
        m_lastVariable = {true, name, base, localPath};
    return base + rest;
}

// Asks the user for the folder of an undefined variable; "" when the dialog ends without a folder.
QString SyncDocument::askForFolder(const QString& name)
{
    // Programs have no folder of their own for data here: the proposal lies in the home folder.
    const QString suggestion = StdModul::AddSeparator(QDir::homePath()) + name;
    SyncEditItemFields fields;
    fields.LabelFile = QStringLiteral("<") + name + QStringLiteral(">");
    fields.TextVarEnabled = true;
    fields.Label1 = StdRes::GetText(Text::Path) + QStringLiteral(":");
    fields.Label2Visible = false;
    fields.LabelVersion0Visible = false;
    fields.TextVar = suggestion;
    fields.vuskButton1Visible = false;
    fields.LabelVar = StdRes::GetText(Text::AskTargetFolderFor) + QStringLiteral(" <") + name + QStringLiteral("> ") +
                      StdRes::GetText(Text::To) + QStringLiteral(":");
    fields.vuskFileSelect1Height = 4600;
    SyncDialogs::Current().ShowEditItem(fields);
    // The proposal already stands in TextVar, so Tag has to be tested: without "*" the untouched
    // proposal would pass for an answer. The unattended dialogs clear Tag, and ExtendFile then
    // notes the variable as declined.
    QString folder = fields.Tag == QLatin1String("*") ? fields.TextVar : QString();
    if (!folder.isEmpty()) {
        SetDir(name, folder);
        // Kept in the settings as well, where ExtendFile finds it for another configuration that
        // lacks the variable.
        vuskSyncModule::SaveSetting(kPathSection, name, folder);
    }
    return folder;
}

QString SyncDocument::CompactFile(const QString& path) const
{
    qsizetype best = -1;
    qsizetype bestLength = -1;
    for (qsizetype i = 0; i < m_dirNames.size(); ++i) {
        const QString folder = m_dirFolders.value(m_dirNames.at(i).toLower());
        if (folder.isEmpty() || !path.startsWith(folder, Qt::CaseInsensitive))
            continue;
        // A folder must end at a name boundary: "/data" fits "/data/x" but not "/database/x". The
        // size test comes before path.at, which would otherwise read past the end when path is the
        // folder itself.
        const bool matches =
            isSeparator(folder.back()) || path.size() == folder.size() || isSeparator(path.at(folder.size()));
        // The longest folder wins, so a variable for "/data/docs" beats one for "/data"; between
        // equal lengths the one defined first stays.
        if (matches && folder.size() > bestLength) {
            best = i;
            bestLength = folder.size();
        }
    }
    if (best < 0)
        return path;
    // Cut behind the folder with its separator, keeping that separator in the result.
    const qsizetype cut = isSeparator(path.at(bestLength - 1)) ? bestLength - 1 : bestLength;
    // For the folder "/data", "/data/x" is cut at 5 and gives "$Docs/x". For the folder "/", the
    // cut is 0 rather than 1, so "/x" gives "$Root/x" with its separator.
    return QStringLiteral("$") + m_dirNames.at(best) + path.mid(cut);
}

QStringList SyncDocument::DeclinedDirs() const
{
    QStringList names = m_declinedDirs.values();
    // QHash returns its values in no fixed order; sorting makes the list repeatable.
    names.sort(Qt::CaseInsensitive);
    return names;
}

bool SyncDocument::IsDirUsed(const QString& name) const
{
    const QString wanted = QStringLiteral("$") + name;
    vuskSync_ItemPtr top = RootItem;
    while (GetNextTop(top)) {
        // Compares the whole name of the item, so a variable counts as used where it stands alone
        // at the top level, as AddFilePath places it by splitting at separators.
        if (top->flags != SyncItemFlag::New && top->ParameterFilename().compare(wanted, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}
