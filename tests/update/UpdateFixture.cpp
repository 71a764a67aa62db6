#include "UpdateFixture.h"

#include "base/StdLog.h"
#include "base/StdParameter.h"
#include "base/TextFile.h"
#include "core/SyncEngine.h"
#include "support/RecordingOwner.h"
#include "transport/SyncEngineTransport.h"

#include <QDir>
#include <QFile>

namespace {} // namespace

void UpdateFixture::SetUp()
{
    ASSERT_TRUE(apache.start()) << apache.error.toStdString();
    QDir().mkpath(apache.disk() + QStringLiteral("update"));
    source = apache.url(QStringLiteral("/update/"));
    release = root.file(QStringLiteral("release"));
    inst = root.file(QStringLiteral("inst"));
    bak = root.file(QStringLiteral("bak"));
    for (const QString& folder : {release, inst, bak})
        QDir().mkpath(folder);
    StdParameter::ClearParameters();
}

void UpdateFixture::TearDown()
{
    StdParameter::ClearParameters();
    StdLog::OpenLog(QString(), 0);
}

void UpdateFixture::put(const QString& relative, const QByteArray& bytes, const QDateTime& when) const
{
    QFile file(root.write(relative, bytes));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.setFileTime(when, QFileDevice::FileModificationTime);
}

void UpdateFixture::publish()
{
    RecordingOwner recorder;
    const std::unique_ptr<SyncEngine> engine = SyncEngineTransport::NewEngine();
    engine->setOwner(&recorder);
    SyncDocument& doc = engine->Settings;
    doc.Clear();
    doc.setFilename(root.file(QStringLiteral("publisher.sync")));
    doc.Name = QStringLiteral("Herausgeber");
    doc.typ = QStringLiteral("pellvar");
    doc.SyncFolder = source;
    doc.Reconnect = QStringLiteral("1/0");
    doc.SetDir(QStringLiteral("App"), release);
    doc.AddFilePath(QStringLiteral("Path"), QStringLiteral("$App"));
    engine->Pellvar(QStringLiteral("scanadd saveversinfo"), QString());
    ASSERT_TRUE(recorder.errors.isEmpty() && recorder.warnings.isEmpty()) << recorder.events.join(u'\n').toStdString();
}

void UpdateFixture::oneFileToUpdate()
{
    put(QStringLiteral("release/prog.bin"), "neue Version 2.0", kNew);
    put(QStringLiteral("release/same.txt"), "unverändert", kOld);
    publish();
    put(QStringLiteral("inst/prog.bin"), "alte 1.0", kOld);
    put(QStringLiteral("inst/same.txt"), "unverändert", kOld);
}

QStringList UpdateFixture::logLines(const QString& file) const
{
    QString text;
    TextFile::read(file, text);
    QStringList lines;
    for (const QString& line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        lines << line.mid(QStringLiteral("dd.mm.yyyy hh:mm:ss  ").size());
    return lines;
}
