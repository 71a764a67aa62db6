#include "platform/mailstore/MailStore.h"

#include <QDir>
#include <QFile>

#include <functional>
#include <sys/stat.h>

// A mail program renames a mail's file as it likes (offlineimap gives it a new name when it uploads it) and an
// IMAP move leaves a new file in the other folder: the bytes stay. A fresh mail whose bytes the record holds
// under an ID that no file of the store holds any more, or whose mail left a folder it travelled for, is that
// mail; where the files that held it still stand, the fresh mail is a copy and keeps the ID it was given.
void MailStore::recognise(const QString& dir,
                          Listing& listing,
                          const QList<Fresh>& fresh,
                          const QStringList& unsummed,
                          QList<QPair<QString, QString>>& kept,
                          QHash<QString, QString>& pins)
{
    QString folder;
    const EntryIdRecord* record = recordOf(dir, &folder);
    if (!record)
        return;
    Ids& ids = *listing.ids;
    std::optional<Holders> held;
    QList<QPair<QString, QByteArray>> sums;
    QSet<QString> summed;
    QHash<QString, qsizetype> lines; // the record lines about to be kept, by their key
    for (const Fresh& mail : fresh) {
        const QString id = ids.ofFile.value(mail.file);
        if (record->HasSum(id) || summed.contains(id))
            continue;
        const QByteArray sha1 = mail.sha1.isEmpty() ? sha1Of(dir + QLatin1Char('/') + mail.file) : mail.sha1;
        QString taken;
        for (const QString& known : record->IdsWithSum(sha1)) {
            if (!held)
                held = holdersOf(m_tops.value(dir), dir);
            if (!held->contains(known) || leftItsPlace(dir, known, *held)) {
                taken = known;
                break;
            }
        }
        if (taken.isEmpty()) {
            sums.append({id, sha1});
            summed.insert(id);
            continue;
        }
        ids.ofFile.insert(mail.file, taken);
        if (auto files = ids.files.find(id);
            files != ids.files.end() && files->removeOne(mail.file) && files->isEmpty())
            ids.files.erase(files);
        ids.files[taken].append(mail.file);
        (*held)[taken].append(dir);
        if (lines.isEmpty())
            for (qsizetype n = 0; n < kept.size(); ++n)
                lines.insert(kept[n].first, n);
        const QString key = recordKey(mail.unique, mail.own);
        if (const auto line = lines.constFind(key); line != lines.constEnd())
            kept[*line].second = taken;
        else
            kept.append({key, taken});
        if (pins.contains(mail.file))
            pins.insert(mail.file, taken);
    }
    for (const QString& file : unsummed) {
        const QString id = ids.ofFile.value(file);
        if (!record->HasSum(id) && !summed.contains(id)) {
            sums.append({id, sha1Of(dir + QLatin1Char('/') + file)});
            summed.insert(id);
        }
    }
    noteSums(dir, sums);
}

MailStore::Holders MailStore::holdersOf(const QString& top, const QString& dir)
{
    Holders held;
    const std::function<void(const QString&)> visit = [&](const QString& folder) {
        // A folder whose IDs are being settled is taken as it stands: listing it again would replace what its
        // settling works on.
        const Listing* listing = nullptr;
        if (folder == dir || m_settling.contains(folder)) {
            const auto it = m_listings.find(folder);
            if (it == m_listings.end())
                return;
            listing = &it->second;
        } else {
            listing = &ListingWithIds(folder);
        }
        if (listing->ids)
            for (auto it = listing->ids->files.cbegin(); it != listing->ids->files.cend(); ++it)
                held[it.key()].append(folder);
        const QStringList folders = listing->folders;
        for (const QString& name : folders)
            visit(folder + QLatin1Char('/') + name);
    };
    if (!top.isEmpty())
        visit(top);
    return held;
}

void MailStore::noteSums(const QString& dir, const QList<QPair<QString, QByteArray>>& sums)
{
    QString folder;
    if (EntryIdRecord* record = recordOf(dir, &folder, false); record && !sums.isEmpty())
        record->AddSums(sums);
}

namespace {

QHash<QString, QSet<QString>>& travelledIds()
{
    static QHash<QString, QSet<QString>> ids;
    return ids;
}

} // namespace

void MailStore::Travelled(const QString& dir, const QStringList& ids)
{
    QSet<QString>& known = travelledIds()[QDir::cleanPath(dir)];
    known.clear();
    for (const QString& id : ids)
        known.insert(id.toUpper());
}

const QSet<QString>* MailStore::travelledIn(const QString& dir)
{
    const auto it = travelledIds().constFind(dir);
    return it == travelledIds().constEnd() || it->isEmpty() ? nullptr : &*it;
}

bool MailStore::travelledElsewhere(const QString& dir, const QString& id)
{
    const QString top = m_tops.value(dir);
    if (top.isEmpty())
        return false;
    for (auto it = travelledIds().cbegin(); it != travelledIds().cend(); ++it)
        if (it.key() != dir && (it.key() == top || it.key().startsWith(top + QLatin1Char('/'))) && it->contains(id))
            return true;
    return false;
}

bool MailStore::leftItsPlace(const QString& dir, const QString& id, const Holders& holders)
{
    const QString top = m_tops.value(dir);
    const QStringList held = holders.value(id);
    if (top.isEmpty() || held.contains(dir))
        return false;
    // Only folders told this run count: one not told yet says nothing either way.
    qsizetype lost = 0;
    qsizetype taken = 0;
    for (auto it = travelledIds().cbegin(); it != travelledIds().cend(); ++it) {
        if (it.key() != top && !it.key().startsWith(top + QLatin1Char('/')))
            continue;
        if (it->contains(id) && !held.contains(it.key()))
            ++lost;
        else if (!it->contains(id) && held.contains(it.key()))
            ++taken;
    }
    return lost > taken;
}

// A mail that came after the last run of the earlier version is younger than the one that travelled then; files
// of one age are taken in the order given.
QString MailStore::travelledOwner(const QString& dir, const QStringList& files)
{
    QString owner;
    qint64 oldest = 0;
    for (const QString& file : files) {
        struct stat st;
        if (::stat(QFile::encodeName(dir + QLatin1Char('/') + file).constData(), &st) != 0)
            continue;
        const qint64 mtime = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        if (owner.isEmpty() || mtime < oldest) {
            owner = file;
            oldest = mtime;
        }
    }
    return owner;
}
