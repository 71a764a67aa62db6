/*
 * Keeps one release number in a small text file: NoteOf names it, Write replaces it through
 * QSaveFile, so a failed write leaves the earlier note standing, and Read gives the number back.
 */
#include "core/UpdateRelease.h"

#include <QFile>
#include <QSaveFile>

namespace UpdateRelease {

namespace {

const QByteArray Word = "release ";

} // namespace

QString NoteOf(const QString& file)
{
    QString base = file;
    if (base.endsWith(QLatin1String(".sync"), Qt::CaseInsensitive))
        base.chop(5);
    return base + QStringLiteral(".release");
}

qint64 Read(const QString& note)
{
    QFile in(note);
    if (!in.open(QIODevice::ReadOnly))
        return 0;
    // Trimming drops the newline Write adds: "release 42" gives 42, "release 42 x" fails to
    // convert and gives 0.
    const QByteArray line = in.read(64).trimmed();
    if (!line.startsWith(Word))
        return 0;
    bool ok = false;
    const qint64 release = line.mid(Word.size()).toLongLong(&ok);
    return ok && release > 0 ? release : 0;
}

QString Write(const QString& note, qint64 release)
{
    QSaveFile out(note);
    if (!out.open(QIODevice::WriteOnly) || out.write(Word + QByteArray::number(release) + '\n') < 0 || !out.commit())
        return note + QStringLiteral(": ") + out.errorString();
    return {};
}

} // namespace UpdateRelease
