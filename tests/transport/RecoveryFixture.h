#pragma once

// Three computers on one exchange folder of each kind, and what the roads of recovery look at: the folder
// brought back from a copy, the index's mark moved on, the runs' events.
#include "ExchangeKinds.h"
#include "RunComputer.h"
#include "core/SyncDatabase.h"
#include "core/SyncIndexMark.h"
#include "core/vuskSync_DataItem.h"
#include "support/IndexText.h"
#include "support/ScriptedPrompter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>

namespace recovery {

inline const QDateTime kMonday(QDate(2023, 3, 6), QTime(10, 15, 30));
inline const QDateTime kTuesday(QDate(2023, 3, 7), QTime(8, 0, 2));
// Deletions travel both ways without a question: a file gone locally goes from the exchange folder (7th
// answer "B"), one gone from the exchange folder goes locally (2nd answer "B").
inline const QString kUpToDate = QStringLiteral("alle Dateien sind auf dem aktuellen Stand");
// A conflict (situation 3, changed on both sides) the user decides without a question: the copy here goes up
// ("A") or the exchange folder's comes down ("B"); deletions travel as with kDeleteBothWays.
inline const QString kMineGoesUp = QStringLiteral("scanadd ?=ABAaaABABbC");
inline const QString kTheirsComesDown = QStringLiteral("scanadd ?=ABBaaABABbC");
// A file put back here with an older date (situation 4, asked) is what the user wants: it goes up ("A").
inline const QString kPutBackGoesUp = QStringLiteral("scanadd ?=ABaAaABABbC");

inline std::string eventsOf(const RunComputer& c)
{
    return c.recorder.events.join(u'\n').toStdString();
}

inline bool ranClean(const RunComputer& c)
{
    for (const QString& event : c.recorder.events) {
        if (event.startsWith(QStringLiteral("ListEndAction(")) && event != QStringLiteral("ListEndAction()"))
            return false;
    }
    return c.recorder.errors.isEmpty();
}

// The deletes a run started, locally or in the exchange folder.
inline QStringList deletes(const RunComputer& c)
{
    return c.recorder.events.filter(QStringLiteral("ListStartAction(delete"));
}

inline QByteArray fileBytes(const QString& path)
{
    QFile in(path);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

inline bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile out(path);
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(bytes) == bytes.size();
}

// The folder's files replaced by those of another (an exchange folder brought back from a copy).
inline bool replaceFolder(const QString& folder, const QString& from)
{
    QDir dir(folder);
    for (const QString& entry : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QFileInfo info(dir.filePath(entry));
        if (!(info.isDir() ? QDir(info.filePath()).removeRecursively() : QFile::remove(info.filePath())))
            return false;
    }
    // Read and written plainly, with their dates: an rclone mount refuses the copy calls cp makes (EIO).
    const QDir source(from);
    for (const QFileInfo& info : source.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QString to = dir.filePath(info.fileName());
        if (info.isDir()) {
            if (!dir.mkdir(info.fileName()) || !replaceFolder(to, info.filePath()))
                return false;
            continue;
        }
        QFile in(info.filePath());
        QFile out(to);
        if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly) || out.write(in.readAll()) != in.size() ||
            !out.setFileTime(info.lastModified(), QFileDevice::FileModificationTime))
            return false;
    }
    return true;
}

// The computer's program ended after its run and starts again: its configuration is saved, then read back.
inline bool startedAgain(RunComputer& c)
{
    SyncDocument& doc = c.settings();
    if (!doc.Save())
        return false;
    doc.Load(doc.filename());
    return doc.LastError.isEmpty();
}

// The index file's mark moved on by the given number of saves, as that many runs would have saved it (each with
// its token in the trail); its records as they stand.
inline bool saveMarkOn(const QString& index, int saves)
{
    QByteArray bytes = fileBytes(index);
    const qsizetype at = bytes.indexOf("|Type=parameter");
    if (at < 0)
        return false;
    const qsizetype begin = bytes.lastIndexOf('\n', at) + 1;
    const qsizetype end = bytes.indexOf("\r\n", at);
    SyncDatabase record;
    record.Add(QString::fromUtf8(bytes.sliced(begin, end - begin)));
    SyncIndexMark mark = SyncIndexMark::Read(record);
    if (mark.line.isEmpty())
        return false;
    for (int i = 0; i < saves; ++i)
        mark = mark.Next(false);
    mark.Write(record);
    QString line;
    record.ForEachRecord([&line](const vuskSync_DataItem& item) { line = item.Data(); });
    bytes.replace(begin, end - begin, line.toUtf8());
    return writeBytes(index, withoutSum(bytes));
}

// The data files an index names, with "/" between folders, sorted.
inline QStringList dataFilesNamedBy(const QByteArray& index)
{
    static const QRegularExpression dataFile(QStringLiteral("\\|DataFile=([^|\r\n]+)"));
    QStringList names;
    for (auto match = dataFile.globalMatch(QString::fromUtf8(index)); match.hasNext();) {
        const QString name = match.next().captured(1);
        if (name != QLatin1String("-"))
            names << QString(name).replace(QLatin1Char('\\'), QLatin1Char('/'));
    }
    names.sort();
    return names;
}

class Recovery : public ::testing::TestWithParam<ExchangeKind>
{
protected:
    TempDir root;
    ExchangeServer server{GetParam()};
    std::unique_ptr<RunComputer> a;
    std::unique_ptr<RunComputer> b;
    std::unique_ptr<RunComputer> c;

    void SetUp() override
    {
        ASSERT_TRUE(server.start(root)) << server.error.toStdString();
        a = std::make_unique<RunComputer>(root, QStringLiteral("a"), server.location());
        b = std::make_unique<RunComputer>(root, QStringLiteral("b"), server.location());
        c = std::make_unique<RunComputer>(root, QStringLiteral("c"), server.location());
    }

    QString onServer(const QString& name) const { return server.disk() + name; }
    // The files deleted, each on its computer, then the runs in this order: each file is gone on all three.
    void expectDeletionsTravel(const QList<std::pair<RunComputer*, QString>>& deleted, const QList<RunComputer*>& runs)
    {
        for (const auto& [on, name] : deleted)
            ASSERT_TRUE(QFile::remove(on->path(name))) << name.toStdString();
        for (RunComputer* each : runs)
            each->run(kDeleteBothWays);
        for (RunComputer* each : {a.get(), b.get(), c.get()}) {
            for (const auto& [on, name] : deleted)
                EXPECT_FALSE(each->exists(name)) << name.toStdString() << "\n" << eventsOf(*each);
        }
    }
    // "alt.txt" of Monday, made on A, on all three computers.
    void allThreeHaveTheOldFile(const QString& flags = kDeleteBothWays)
    {
        a->write(QStringLiteral("alt.txt"), "alt", kMonday);
        for (RunComputer* each : {a.get(), b.get(), c.get()})
            each->run(flags);
    }
    // B runs whole while A uploads its first file (B answers A's lock with "ignore"): A has loaded the index,
    // B saves a newer one.
    void runAWithBInside(ScriptedPrompter& prompter, const QString& flags = kDeleteBothWays)
    {
        prompter.answer(Prompter::Answer::Ignore);
        // Once A has written: a run that took its lock reads it again before its first write.
        a->recorder.triggerOn = QStringLiteral("upload");
        a->recorder.triggerAtEnd = true;
        a->recorder.trigger = [this, flags] { b->run(flags); };
        a->run(flags);
    }
    // The data files the index and the indexes of older versions name, sorted.
    QStringList namedOnServer() const
    {
        QStringList names = dataFilesNamedBy(index());
        static const QRegularExpression oldIndex(QStringLiteral("^index\\.dat\\.[0-9]{5}$"));
        for (const QString& file : filesBelow(server.disk())) {
            if (oldIndex.match(file).hasMatch())
                names << dataFilesNamedBy(fileBytes(onServer(file)));
        }
        names.sort();
        names.removeDuplicates();
        return names;
    }
    QByteArray index() const { return fileBytes(onServer(QStringLiteral("index.dat"))); }
    // The run left the file as it is on both sides (a conflict): it named the file where the user looks, said
    // how many files it left without an action instead of "erfolgreich", and deleted nothing.
    static void expectConflict(const RunComputer& c, const QString& name)
    {
        EXPECT_EQ(c.recorder.warnings.filter(c.path(name) + QStringLiteral(": ")).size(), 1) << eventsOf(c);
        EXPECT_FALSE(c.recorder.results.filter(QStringLiteral(": keine Aktion")).isEmpty()) << eventsOf(c);
        EXPECT_TRUE(c.recorder.events.filter(QStringLiteral("erfolgreich abgeschlossen")).isEmpty()) << eventsOf(c);
        EXPECT_TRUE(deletes(c).isEmpty()) << eventsOf(c);
    }
    // Every computer holds every file with its bytes, and a run of each finds nothing to do.
    void expectInStep(const QMap<QString, QByteArray>& files)
    {
        for (RunComputer* each : {a.get(), b.get(), c.get()}) {
            each->run(kDeleteBothWays);
            EXPECT_TRUE(each->recorder.results.contains(kUpToDate)) << eventsOf(*each);
            for (auto file = files.cbegin(); file != files.cend(); ++file)
                EXPECT_EQ(each->read(file.key()), file.value()) << file.key().toStdString() << "\n" << eventsOf(*each);
        }
    }
};

} // namespace recovery
