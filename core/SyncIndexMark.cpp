#include "core/SyncIndexMark.h"

#include "base/StdModulValues.h"
#include "core/SyncDatabase.h"

#include <QStringList>

#include <algorithm>

namespace {

const QString kType = QStringLiteral("Type");
const QString kParameter = QStringLiteral("parameter");
const QString kLine = QStringLiteral("IndexID");
const QString kSaves = QStringLiteral("IndexSeq");
const QString kUploadAgain = QStringLiteral("UploadAgain");

} // namespace

SyncIndexMark SyncIndexMark::Read(SyncDatabase& index)
{
    SyncIndexMark mark;
    if (index.FindItem(kType, kParameter).isEmpty())
        return mark;
    mark.line = index.GetItemValue(kLine).trimmed();
    mark.saves = mark.line.isEmpty() ? 0 : std::max<qint64>(0, index.GetItemValue(kSaves).trimmed().toLongLong());
    const QStringList ids = index.GetItemValue(kUploadAgain).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString& id : ids)
        mark.uploadAgain.insert(id.toLower());
    return mark;
}

void SyncIndexMark::Write(SyncDatabase& index) const
{
    index.FindItem(kType, kParameter);
    if (index.GetItemValue(QStringLiteral("ID")).isEmpty()) {
        index.SetItemValue(QStringLiteral("ID"), StdModul::NewGuid());
        index.SetItemValue(kType, kParameter);
    }
    index.SetItemValue(kLine, line);
    index.SetItemValue(kSaves, line.isEmpty() ? QString() : QString::number(saves));
    QStringList ids(uploadAgain.cbegin(), uploadAgain.cend());
    ids.sort();
    index.SetItemValue(kUploadAgain, ids.join(QLatin1Char(' ')));
}

SyncIndexMark SyncIndexMark::Next(bool newLine) const
{
    SyncIndexMark next = *this;
    if (newLine || next.line.isEmpty()) {
        next.line = StdModul::NewGuid();
        next.saves = 0;
    }
    ++next.saves;
    return next;
}

QString SyncIndexMark::Seen() const
{
    return line.isEmpty() ? QString() : line + QLatin1Char(' ') + QString::number(saves);
}

SyncIndexMark SyncIndexMark::FromSeen(const QString& seen)
{
    SyncIndexMark mark;
    const QStringList parts = seen.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() == 2) {
        mark.line = parts.at(0);
        mark.saves = std::max<qint64>(0, parts.at(1).toLongLong());
    }
    return mark;
}

bool SyncIndexMark::SameLine(const SyncIndexMark& other) const
{
    return !line.isEmpty() && line.compare(other.line, Qt::CaseInsensitive) == 0;
}
