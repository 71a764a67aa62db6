#include "services/ReportArchive.h"

#include "base/StdHttp.h"
#include "base/StdModulText.h"
#include "base/StdRegistry.h"
#include "base/StdZipUnzip.h"
#include "base/TextFile.h"
#include "core/SyncDocument.h"
#include "core/vuskSyncModuleSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>

namespace {

const QString CrLf = QStringLiteral("\r\n");

const QStringList ReportKeys = {
    QStringLiteral("HKEY_CURRENT_USER\\Software\\KAVOR AG"),
    QStringLiteral("HKEY_CURRENT_USER\\Software\\vusk"),
    QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"),
    QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders"),
    QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\KAVOR AG"),
};

// Applies the change to the value of every "name=value" line whose name (blanks around it ignored) is one
// of names; the line's end (CR) stays.
QString mapValues(const QString& text,
                  Qt::CaseSensitivity cs,
                  const QStringList& names,
                  const std::function<QString(const QString& name, const QString& value)>& change)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0 || !names.contains(line.left(eq).trimmed(), cs))
            continue;
        const bool cr = line.endsWith(QLatin1Char('\r'));
        const QString value = line.mid(eq + 1, line.size() - eq - 1 - (cr ? 1 : 0));
        line = line.left(eq + 1) + change(line.left(eq).trimmed(), value) + (cr ? QStringLiteral("\r") : QString());
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

const QString ReportArchive::Mask = QStringLiteral("********");

ReportArchive::ReportArchive() = default;
ReportArchive::~ReportArchive() = default;

QString ReportArchive::RegistryText()
{
    QString text;
    for (const QString& key : ReportKeys) {
        text += key + CrLf + QString(80, QLatin1Char('-')) + CrLf;
        StdRegistry::ExportKey(text, StdRegistry::HiveFromPath, key);
        text += CrLf;
    }
    return text;
}

QString ReportArchive::RedactIni(const QString& text)
{
    const QString masked =
        mapValues(text, Qt::CaseInsensitive, {QStringLiteral("Proxy")}, [](const QString&, const QString& value) {
            return value.trimmed().isEmpty() ? value : Mask;
        });
    return StdHttp::MaskCredentials(masked, Mask);
}

QString ReportArchive::RedactConfiguration(const QString& text)
{
    const QString masked =
        mapValues(text,
                  Qt::CaseSensitive,
                  {QStringLiteral("Key"), QStringLiteral("SendMail")},
                  [](const QString& name, const QString& value) {
                      return name == QLatin1String("Key") ? Mask : SyncDocument::MaskMailPassword(value, Mask);
                  });
    return StdHttp::MaskCredentials(masked, Mask);
}

QString ReportArchive::RedactRegistry(const QString& text)
{
    // A value line is: name "=" type ", " data.
    const QString masked = mapValues(
        text, Qt::CaseInsensitive, {QStringLiteral("Proxy")}, [](const QString&, const QString& value) -> QString {
            const qsizetype comma = value.indexOf(QLatin1String(", "));
            if (comma < 0 || comma + 2 == value.size())
                return value;
            return value.left(comma + 2) + Mask;
        });
    return StdHttp::MaskCredentials(masked, Mask);
}

QByteArray ReportArchive::RedactIndex(const QByteArray& bytes)
{
    QList<QByteArray> lines = bytes.split('\n');
    lines.removeIf([](const QByteArray& line) {
        // Records are "key=value" entries joined by "|"; the bytes are taken one character per byte.
        return StdModul::GetPropertyValue(QString::fromLatin1(line).trimmed(), QStringLiteral("Type")) ==
               QLatin1String("keytest");
    });
    return lines.join('\n');
}

// The copy keeps the file's time, which the support reads as when it was last written. Texts are taken one
// character per byte, so everything but the masked secrets stays byte for byte.
bool ReportArchive::copy(const QString& file, const QString& target)
{
    const QString suffix = QFileInfo(file).suffix().toLower();
    QFile in(file);
    if (!QFileInfo(file).isFile() || !in.open(QIODevice::ReadOnly))
        return false;
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    // The index copies lose their key-test record; every other file is read as a configuration, whatever
    // its name, so a configuration saved under another name is masked too.
    if (suffix != QLatin1String("dat")) {
        const QString text = QString::fromLatin1(in.readAll());
        const QString redacted = suffix == QLatin1String("ini") ? RedactIni(text) : RedactConfiguration(text);
        if (out.write(redacted.toLatin1()) < 0)
            return false;
    } else if (out.write(RedactIndex(in.readAll())) < 0) {
        return false;
    }
    out.setFileTime(QFileInfo(file).lastModified(), QFileDevice::FileModificationTime);
    return out.flush();
}

bool ReportArchive::Build(const QStringList& files)
{
    Zip.clear();
    Copies.clear();
    LastError.clear();
    m_folder = std::make_unique<QTemporaryDir>(vuskSyncModule::TempPath() + QStringLiteral("report-XXXXXX"));
    if (!m_folder->isValid()) {
        LastError = QStringLiteral("Der Ordner für das Archiv kann nicht angelegt werden: ") + m_folder->errorString();
        m_folder.reset();
        return false;
    }
    const QDir copies(m_folder->filePath(QStringLiteral("files")));
    if (!QDir().mkpath(copies.path())) {
        LastError = QStringLiteral("Der Ordner für das Archiv kann nicht angelegt werden: ") + copies.path();
        return false;
    }

    // The dump first: a file of the list named like it is left out.
    const QString registry = copies.filePath(QStringLiteral("registry.txt"));
    if (!TextFile::writePrivate(registry, RedactRegistry(RegistryText()))) {
        LastError = QStringLiteral("\"registry.txt\" kann nicht geschrieben werden: ") + registry;
        return false;
    }
    QStringList packed;
    for (const QString& file : files) {
        const QString target = copies.filePath(QFileInfo(file).fileName());
        if (QFileInfo::exists(target))
            continue;
        if (copy(file, target))
            packed << target;
        else
            QFile::remove(target);
    }
    packed << registry;
    Copies = packed;

    const QString zip = m_folder->filePath(QStringLiteral("report.zip"));
    StdZipUnzip::SetLastMessage(QString());
    if (StdZipUnzip::ZipFiles(packed, zip) != 0) {
        LastError = StdZipUnzip::LastMessage();
        QFile::remove(zip);
        return false;
    }
    Zip = zip;
    return true;
}
