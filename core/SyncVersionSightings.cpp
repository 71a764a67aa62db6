#include "core/SyncVersionSightings.h"

#include "base/StdModul.h"
#include "core/SyncDatabase.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace SyncVersionSightings {

namespace {

const QString kDayFormat = QStringLiteral("yyyy-MM-dd");

QString fileOf(const QString& history)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/vusk/versions-seen/") +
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
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QHash<QString, QDate> seen;
    // One line per version: the day, a tab, the key.
    for (const QByteArray& line : file.readAll().split('\n')) {
        const qsizetype tab = line.indexOf('\t');
        const QDate day = QDate::fromString(QString::fromLatin1(line.left(tab)), kDayFormat);
        if (tab > 0 && day.isValid())
            seen.insert(QString::fromUtf8(line.mid(tab + 1)), day);
    }
    return seen;
}

QHash<QString, QDate> Note(const QString& history, SyncDatabase& versions, const QDate& today)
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
        QDate day = before.value(key);
        if (!day.isValid()) {
            const QDate own = ownDate(versions, position);
            day = firstLook && own.isValid() && own < today ? own : today;
        }
        seen.insert(key, day);
        text += day.toString(kDayFormat).toLatin1() + '\t' + key.toUtf8() + '\n';
    }
    // Written also without versions: the file says this installation looked, so versions that come later are
    // seen from then on, whatever they are dated.
    QDir().mkpath(QFileInfo(fileOf(history)).absolutePath());
    QSaveFile file(fileOf(history));
    if (file.open(QIODevice::WriteOnly)) {
        file.write(text);
        file.commit();
    }
    return seen;
}

} // namespace SyncVersionSightings
