#include "UpdateFixture.h"

#include "base/StdLog.h"
#include "base/StdParameter.h"
#include "base/TextFile.h"
#include "core/SyncEngine.h"
#include "support/IndexText.h"
#include "support/RecordingOwner.h"
#include "support/UpdateSigning.h"
#include "transport/SyncEngineTransport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QUuid>

#include <algorithm>

void UpdateFixture::SetUp()
{
    QString cert, key;
    QDir().mkpath(root.file(QStringLiteral("tls")));
    ASSERT_TRUE(makeCertificate(
        root.file(QStringLiteral("tls")), QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1"), cert, key));
    qputenv("SSL_CERT_FILE", QFile::encodeName(cert));
    ASSERT_TRUE(apache.start(cert, key)) << apache.error.toStdString();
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
    qunsetenv("SSL_CERT_FILE");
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
    sign();
}

QString UpdateFixture::served(const QString& name) const
{
    return apache.disk() + QStringLiteral("update/") + name;
}

void UpdateFixture::sign(const QString& key, const QByteArray& extraLines)
{
    releaseSigned += 1;
    QList<std::pair<QString, QByteArray>> files;
    QDirIterator it(release, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = QDir(release).relativeFilePath(it.next());
        files.append({QStringLiteral("$App/") + file, root.read(QStringLiteral("release/") + file)});
    }
    std::sort(files.begin(), files.end());
    const QByteArray manifest = UpdateSigning::Manifest(files, releaseSigned) + extraLines;
    const QByteArray signature = UpdateSigning::Sign(manifest, key);
    ASSERT_EQ(signature.size(), 64);
    for (const auto& [name, bytes] : {std::pair{QStringLiteral("update.manifest"), manifest},
                                      std::pair{QStringLiteral("update.manifest.sig"), signature}}) {
        QFile out(served(name));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
    }
}

void UpdateFixture::signRelease(qint64 number, const QString& key)
{
    releaseSigned = number - 1;
    sign(key);
}

void UpdateFixture::addRecord(const QString& name, const QByteArray& bytes)
{
    QFile index(served(QStringLiteral("index.dat")));
    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
    QList<QByteArray> lines = index.readAll().split('\n');
    index.close();
    const QString dataFile = QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".bin");
    const QByteArray record = "ID={" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() +
                              "}|Type=file|Text=" + name.toUtf8() + "|DataFile=" + dataFile.toLatin1() +
                              "|DataDate=" + kNew.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")).toLatin1() +
                              "|DataSize=" + QByteArray::number(bytes.size()) + '\r';
    // After the first line, inside whatever marks the index carries at its ends; a hand-made index has no sum.
    lines.insert(1, record);
    ASSERT_TRUE(index.open(QIODevice::WriteOnly | QIODevice::Truncate));
    index.write(withoutSum(lines.join('\n')));
    index.close();
    QFile data(served(dataFile));
    ASSERT_TRUE(data.open(QIODevice::WriteOnly));
    data.write(bytes);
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
