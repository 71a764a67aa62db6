#include "core/SyncVersionSightings.h"

#include "base/StdModul.h"
#include "core/SyncDatabase.h"
#include "core/UserPlaces.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>

namespace SyncVersionSightings {

namespace {

const QString kDayFormat = QStringLiteral("yyyy-MM-dd");
// Beside the day of a version that was there at the first look: the day is its own date, not a sighting.
// Older readers pass the line over.
const QByteArray kAssumed = QByteArrayLiteral("assumed");

QString fileOf(const QString& history)
{
    return UserPlaces::NotesFolder() + QStringLiteral("versions-seen/") +
           QString::fromLatin1(QCryptographicHash::hash(history.toUtf8(), QCryptographicHash::Sha1).toHex());
}

QDate ownDate(SyncDatabase& versions, qint32 position)
{
    versions.SelectItem(position);
    return QDate::fromString(StdModul::NormalizeDate(versions.GetItemValue(QStringLiteral("DataDate"))).left(10),
                             QStringLiteral("dd.MM.yyyy"));
}

} // namespace

QString KeyOf(SyncDatabase& versions, qint32 position)
{
    versions.SelectItem(position);
    return versions.GetItemValue(QStringLiteral("DataFile")).toLower();
}

std::optional<QHash<QString, QDate>> Load(const QString& history)
{
    QFile file(fileOf(history));
    // Notes that are there but cannot be read are no first look: every version counts as seen today.
    if (!file.open(QIODevice::ReadOnly))
        return QFileInfo::exists(file.fileName()) ? std::optional(QHash<QString, QDate>()) : std::nullopt;
    QHash<QString, QDate> seen;
    // One line per version: the day, a tab, the key; a day assumed is known as none.
    QStringList assumed;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const qsizetype tab = line.indexOf('\t');
        const QDate day = QDate::fromString(QString::fromLatin1(line.left(tab)), kDayFormat);
        if (tab > 0 && day.isValid())
            seen.insert(QString::fromUtf8(line.mid(tab + 1)), day);
        else if (tab > 0 && line.left(tab) == kAssumed)
            assumed << QString::fromUtf8(line.mid(tab + 1));
    }
    for (const QString& key : std::as_const(assumed))
        seen.insert(key, QDate());
    return seen;
}

QHash<QString, QDate> Note(const QString& history, SyncDatabase& versions, const QDate& today, QString* problem)
{
    const std::optional<QHash<QString, QDate>> noted = Load(history);
    const bool firstLook = !noted.has_value();
    const QHash<QString, QDate> before = noted.value_or(QHash<QString, QDate>());
    QHash<QString, QDate> seen;
    QByteArray text;
    for (qint32 position = 1; position <= versions.Count(); ++position) {
        const QString key = KeyOf(versions, position);
        if (key.isEmpty() || key.contains(QLatin1Char('\n')))
            continue;
        const QDate own = ownDate(versions, position);
        const bool assumed =
            before.contains(key) ? !before.value(key).isValid() : firstLook && own.isValid() && own < today;
        const QDate day = assumed ? (own.isValid() && own < today ? own : today) : before.value(key, today);
        seen.insert(key, assumed ? QDate() : day);
        text += day.toString(kDayFormat).toLatin1() + '\t' + key.toUtf8() + '\n';
        if (assumed)
            text += kAssumed + '\t' + key.toUtf8() + '\n';
    }
    // Written also without versions: the file says this installation looked, so versions that come later are
    // seen from then on, whatever they are dated.
    QDir().mkpath(QFileInfo(fileOf(history)).absolutePath());
    QSaveFile file(fileOf(history));
    const bool saved = file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit();
    if (!saved && problem)
        *problem = file.fileName() + QStringLiteral(": ") + file.errorString();
    return seen;
}

} // namespace SyncVersionSightings
