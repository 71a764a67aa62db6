// Files of every name and shape a Linux folder can hold, through two computers that share an exchange folder
// on a path, on FTP and on WebDAV: each file arrives on the other computer with its bytes, or the run names
// it and does not report success. No row loses a file.
#include "ExchangeKinds.h"
#include "RunComputer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include <sys/stat.h>

namespace {

const QDateTime kMonday(QDate(2023, 3, 6), QTime(10, 15, 30));
const QDateTime kTuesday(QDate(2023, 3, 7), QTime(8, 0, 2));
// Deletions travel both ways without a question.
const QString kFlags = QStringLiteral("scanadd ?=ABaaaABABbC");
const QString kSuccess = QStringLiteral("erfolgreich abgeschlossen");
const QString kUpToDate = QStringLiteral("alle Dateien sind auf dem aktuellen Stand");

struct File
{
    QString name;
    QByteArray bytes;
};

// One row: what A holds before the first two runs, what A changes after them (two more runs follow), what B
// must hold at the end, what B must no longer hold, and the names A's runs must report as not carried.
struct Shape
{
    const char* what;
    QList<File> first;
    std::function<void(RunComputer&)> change;
    QList<File> arrives;
    QStringList gone;
    QStringList named;
};

QString longName(int bytes, const QString& unit)
{
    QString name;
    while (name.toUtf8().size() + unit.toUtf8().size() + 4 <= bytes)
        name += unit;
    return name + QStringLiteral(".txt");
}

void removeTree(RunComputer& c, const QString& folder)
{
    QDir(c.path(folder)).removeRecursively();
}

QList<Shape> shapes()
{
    const QString longAscii = longName(255, QStringLiteral("x"));
    const QString longUmlauts = longName(255, QStringLiteral("ä"));
    QString deep;
    // Deep, but within the command line an FTP server takes.
    for (int i = 0; i < 8; ++i)
        deep += longName(150, QString::number(i)).chopped(4) + QLatin1Char('/');
    deep += QStringLiteral("tief.txt");
    const QList<File> blanks{{QStringLiteral(" vorne.txt"), "vorne"},
                             {QStringLiteral("hinten.txt "), "hinten"},
                             {QStringLiteral("  Ordner  /  beide  "), "beide"}};
    const QList<File> lookAlikes{{QStringLiteral("Notiz.~abcdef"), "notiz"},
                                 {QStringLiteral("x.~0123abcd"), "x"},
                                 {QStringLiteral("Brief.txt~"), "sicherung"},
                                 {QStringLiteral("Brief.txt"), "brief"},
                                 {QStringLiteral("Archiv.zip~"), "kein Archiv"},
                                 {QStringLiteral("~"), "tilde"},
                                 {QStringLiteral("~$Vorlage.docx"), "office"},
                                 {QStringLiteral("index.dat.upload"), "kein index"}};
    return {
        {"blanks at both ends", blanks, nullptr, blanks, {}, {}},
        {"side-file look-alikes, tilde endings and a companion's name", lookAlikes, nullptr, lookAlikes, {}, {}},
        {"a side-file look-alike changed after it travelled",
         {{QStringLiteral("Plan.~00ff00"), "erster"}},
         [](RunComputer& a) { a.write(QStringLiteral("Plan.~00ff00"), "zweiter", kTuesday); },
         {{QStringLiteral("Plan.~00ff00"), "zweiter"}},
         {},
         {}},
        {"names that differ only in case",
         {{QStringLiteral("Zwilling.txt"), "gross"},
          {QStringLiteral("zwilling.txt"), "klein"},
          {QStringLiteral("Mappe/a.txt"), "gross a"},
          {QStringLiteral("mappe/b.txt"), "klein b"},
          {QStringLiteral("einzeln.txt"), "einzeln"}},
         nullptr,
         {{QStringLiteral("einzeln.txt"), "einzeln"}},
         {QStringLiteral("Zwilling.txt"), QStringLiteral("zwilling.txt"), QStringLiteral("Mappe/a.txt")},
         {QStringLiteral("Zwilling.txt"),
          QStringLiteral("zwilling.txt"),
          QStringLiteral("Mappe"),
          QStringLiteral("mappe")}},
        {"backslashes in a file and a folder name",
         {{QStringLiteral("links\\rechts.txt"), "schraeg"},
          {QStringLiteral("Ordner\\mit/innen.txt"), "innen"},
          {QStringLiteral("normal.txt"), "normal"}},
         nullptr,
         {{QStringLiteral("normal.txt"), "normal"}},
         {},
         {QStringLiteral("links\\rechts.txt"), QStringLiteral("Ordner\\mit")}},
        {"a folder that becomes a file",
         {{QStringLiteral("Ding/innen.txt"), "innen"}, {QStringLiteral("Ding/tiefer/mehr.txt"), "mehr"}},
         [](RunComputer& a) {
             removeTree(a, QStringLiteral("Ding"));
             a.write(QStringLiteral("Ding"), "jetzt eine Datei", kTuesday);
         },
         {{QStringLiteral("Ding"), "jetzt eine Datei"}},
         {QStringLiteral("Ding/innen.txt"), QStringLiteral("Ding/tiefer/mehr.txt")},
         {}},
        {"a file that becomes a folder",
         {{QStringLiteral("Sache"), "eine Datei"}},
         [](RunComputer& a) {
             QFile::remove(a.path(QStringLiteral("Sache")));
             a.write(QStringLiteral("Sache/innen.txt"), "jetzt ein Ordner", kTuesday);
         },
         {{QStringLiteral("Sache/innen.txt"), "jetzt ein Ordner"}},
         {},
         {}},
        {"empty files",
         {{QStringLiteral("leer.txt"), ""}, {QStringLiteral("Ordner/auch leer"), ""}},
         nullptr,
         {{QStringLiteral("leer.txt"), ""}, {QStringLiteral("Ordner/auch leer"), ""}},
         {},
         {}},
        {"very long names",
         {{longAscii, "lang"}, {longUmlauts, "umlaute"}, {deep, "tief"}},
         nullptr,
         {{longAscii, "lang"}, {longUmlauts, "umlaute"}, {deep, "tief"}},
         {},
         {}},
    };
}

class NamesAndShapes : public ::testing::TestWithParam<ExchangeKind>
{
protected:
    TempDir root;
    ExchangeServer server{GetParam()};

    void SetUp() override { ASSERT_TRUE(server.start(root)) << server.error.toStdString(); }

    static std::string eventsOf(RunComputer& c) { return c.recorder.events.join(u'\n').toStdString(); }
    static bool reportedSuccess(RunComputer& c)
    {
        for (const QString& result : std::as_const(c.recorder.results)) {
            if (result.startsWith(kSuccess) || result == kUpToDate)
                return true;
        }
        return false;
    }
    static bool names(RunComputer& c, const QString& name)
    {
        const QString shown = QString(name).replace(QLatin1Char('/'), QLatin1Char('\\'));
        for (const QString& event : std::as_const(c.recorder.events)) {
            if ((event.startsWith(QStringLiteral("ListError(")) || event.startsWith(QStringLiteral("ListWarning(")) ||
                 event.startsWith(QStringLiteral("LogResult("))) &&
                (event.contains(name) || event.contains(shown)))
                return true;
        }
        return false;
    }
    // A run that carried everything it was given: no error, and the success line.
    static void expectClean(RunComputer& c, const char* who)
    {
        EXPECT_TRUE(c.recorder.errors.isEmpty()) << who << ":\n" << eventsOf(c);
        EXPECT_TRUE(reportedSuccess(c)) << who << ":\n" << eventsOf(c);
    }
};

} // namespace

TEST_P(NamesAndShapes, EveryFileArrivesWithItsBytesOrTheRunNamesIt)
{
    for (const Shape& shape : shapes()) {
        SCOPED_TRACE(shape.what);
        TempDir computers;
        RunComputer a(computers, QStringLiteral("a"), server.location());
        RunComputer b(computers, QStringLiteral("b"), server.location());
        // The exchange folder is shared by the rows: each row's computers have their own folder in it.
        const QString folder = server.location() + QString::fromLatin1(shape.what).replace(u' ', u'_') + u'/';
        a.setExchange(folder);
        b.setExchange(folder);

        for (const File& file : shape.first)
            a.write(file.name, file.bytes, kMonday);
        const auto runBoth = [&](const char* when) {
            SCOPED_TRACE(when);
            a.run(kFlags);
            b.run(kFlags);
            if (shape.named.isEmpty()) {
                expectClean(a, "A");
                expectClean(b, "B");
                return;
            }
            EXPECT_FALSE(reportedSuccess(a)) << eventsOf(a);
            for (const QString& name : shape.named)
                EXPECT_TRUE(names(a, name)) << name.toStdString() << " not named:\n" << eventsOf(a);
        };
        runBoth("first runs");
        if (shape.change) {
            shape.change(a);
            runBoth("runs after the change");
        }
        // Nothing changed since: both computers are up to date, and nothing travels again.
        if (shape.named.isEmpty()) {
            a.run(kFlags);
            b.run(kFlags);
            EXPECT_TRUE(a.recorder.results.contains(kUpToDate)) << eventsOf(a);
            EXPECT_TRUE(b.recorder.results.contains(kUpToDate)) << eventsOf(b);
        }

        for (const File& file : shape.arrives) {
            EXPECT_TRUE(b.exists(file.name)) << file.name.toStdString() << "\n"
                                             << filesBelow(b.docs()).join(u'\n').toStdString();
            EXPECT_EQ(b.read(file.name), file.bytes) << file.name.toStdString();
            EXPECT_EQ(a.read(file.name), file.bytes) << file.name.toStdString();
        }
        for (const QString& name : shape.gone)
            EXPECT_FALSE(QFileInfo(b.path(name)).isFile()) << name.toStdString();
        // What could not travel is still where its user left it.
        for (const File& file : shape.first) {
            if (shape.change)
                break;
            EXPECT_EQ(a.read(file.name), file.bytes) << file.name.toStdString();
        }
    }
}

namespace {

// One row: what A holds first, then steps (each followed by runs of both computers), and the files both
// computers hold at the end. Only a row whose user deleted a file may see a deletion.
struct CaseChange
{
    const char* what;
    QList<File> first;
    QList<std::function<void(RunComputer& a, RunComputer& b)>> steps;
    QList<File> last;
    bool deletes = false;
};

void renamePath(RunComputer& c, const QString& from, const QString& to)
{
    ASSERT_TRUE(QDir().rename(c.path(from), c.path(to))) << from.toStdString();
}

QList<CaseChange> caseChanges()
{
    return {
        {"a file",
         {{QStringLiteral("Fall.txt"), "fall"}, {QStringLiteral("daneben.txt"), "daneben"}},
         {[](RunComputer& a, RunComputer&) { renamePath(a, QStringLiteral("Fall.txt"), QStringLiteral("FALL.txt")); }},
         {{QStringLiteral("FALL.txt"), "fall"}, {QStringLiteral("daneben.txt"), "daneben"}}},
        {"a folder, with a file added to it",
         {{QStringLiteral("Ordner/innen.txt"), "innen"}, {QStringLiteral("Ordner/tief/mehr.txt"), "mehr"}},
         {[](RunComputer& a, RunComputer&) {
             renamePath(a, QStringLiteral("Ordner"), QStringLiteral("ORDNER"));
             a.write(QStringLiteral("ORDNER/neu.txt"), "neu", kTuesday);
         }},
         {{QStringLiteral("ORDNER/innen.txt"), "innen"},
          {QStringLiteral("ORDNER/neu.txt"), "neu"},
          {QStringLiteral("ORDNER/tief/mehr.txt"), "mehr"}}},
        {"a folder and the file in it",
         {{QStringLiteral("Mappe/Brief.txt"), "brief"}},
         {[](RunComputer& a, RunComputer&) {
             renamePath(a, QStringLiteral("Mappe/Brief.txt"), QStringLiteral("Mappe/BRIEF.txt"));
             renamePath(a, QStringLiteral("Mappe"), QStringLiteral("mappe"));
         }},
         {{QStringLiteral("mappe/BRIEF.txt"), "brief"}}},
        {"a folder that holds a file only the other computer has",
         {{QStringLiteral("Akte/a.txt"), "a"}},
         {[](RunComputer& a, RunComputer& b) {
             b.write(QStringLiteral("Akte/nur b.txt"), "nur b", kTuesday);
             renamePath(a, QStringLiteral("Akte"), QStringLiteral("AKTE"));
         }},
         {{QStringLiteral("AKTE/a.txt"), "a"}, {QStringLiteral("AKTE/nur b.txt"), "nur b"}}},
        // Taken back from the trash under another case: the same content and date as the file that went.
        {"a file deleted and made again under a name of another case",
         {{QStringLiteral("Alt.txt"), "eins"}},
         {[](RunComputer& a, RunComputer&) { QFile::remove(a.path(QStringLiteral("Alt.txt"))); },
          [](RunComputer& a, RunComputer&) { a.write(QStringLiteral("ALT.txt"), "eins", kMonday); }},
         {{QStringLiteral("ALT.txt"), "eins"}},
         true},
    };
}

} // namespace

// A name whose case changed travels to the other computer as a rename: the file is never deleted on either
// computer, and no second copy appears under the old name.
TEST_P(NamesAndShapes, ANameChangedOnlyInCaseTravelsAndNothingIsDeleted)
{
    for (const CaseChange& row : caseChanges()) {
        SCOPED_TRACE(row.what);
        TempDir computers;
        RunComputer a(computers, QStringLiteral("a"), server.location());
        RunComputer b(computers, QStringLiteral("b"), server.location());
        const QString folder = server.location() + QString::fromLatin1(row.what).replace(u' ', u'_') + u'/';
        a.setExchange(folder);
        b.setExchange(folder);
        for (const File& file : row.first)
            a.write(file.name, file.bytes, kMonday);

        QStringList events;
        const auto runBoth = [&] {
            for (RunComputer* c : {&a, &b, &a, &b}) {
                c->run(kFlags);
                EXPECT_TRUE(c->recorder.errors.isEmpty()) << eventsOf(*c);
                events << c->recorder.events;
            }
        };
        runBoth();
        for (const auto& step : row.steps) {
            step(a, b);
            runBoth();
        }
        a.run(kFlags);
        b.run(kFlags);
        EXPECT_TRUE(a.recorder.results.contains(kUpToDate)) << eventsOf(a);
        EXPECT_TRUE(b.recorder.results.contains(kUpToDate)) << eventsOf(b);

        QStringList names;
        for (const File& file : row.last)
            names << file.name;
        names.sort();
        for (RunComputer* c : {&a, &b}) {
            EXPECT_EQ(filesBelow(c->docs()), names);
            for (const File& file : row.last)
                EXPECT_EQ(c->read(file.name), file.bytes) << file.name.toStdString();
        }
        if (!row.deletes) {
            for (const QString& event : std::as_const(events))
                EXPECT_FALSE(event.startsWith(QStringLiteral("ListStartAction(delete"))) << event.toStdString();
        }
    }
}

// Names with a blank at either end, a control character or a leading U+FEFF (which decoders like to take for
// a byte-order mark) travel both ways, with plain data files and with zipped ones, and deletions follow.
TEST_P(NamesAndShapes, NamesWithBlanksControlCharactersOrALeadingFeffTravelPlainAndZipped)
{
    // rclone lists such a name under another and answers 404 under its own (WhatServersHonour): there the
    // upload is named as not confirmed, never taken for stored.
    if (GetParam() == ExchangeKind::WebDavRclone)
        GTEST_SKIP() << "rclone serve webdav does not serve a name with a control character back under that name";
    const QList<File> files{{QStringLiteral(" vorn.txt"), "vorn"},
                            {QStringLiteral("hinten.txt "), "hinten"},
                            {QStringLiteral("Glocke\a.txt"), "glocke"},
                            {QStringLiteral("\tTab.txt"), "tab"},
                            {QStringLiteral("\ufeffvorn.txt"), "feff"},
                            {QStringLiteral("Ordner \ufeff/\ufeffinnen "), "innen"}};
    for (const bool zipped : {false, true}) {
        SCOPED_TRACE(zipped ? "zipped" : "plain");
        TempDir computers;
        RunComputer a(computers, QStringLiteral("a"), server.location());
        RunComputer b(computers, QStringLiteral("b"), server.location());
        const QString folder = server.location() + (zipped ? QStringLiteral("zipped/") : QStringLiteral("plain/"));
        for (RunComputer* c : {&a, &b}) {
            c->setExchange(folder);
            if (zipped)
                c->settings().flags = QStringLiteral("zip");
        }
        for (const File& file : files)
            a.write(file.name, file.bytes, kMonday);
        a.run(kFlags);
        expectClean(a, "A");
        b.run(kFlags);
        expectClean(b, "B");
        for (const File& file : files)
            EXPECT_EQ(b.read(file.name), file.bytes) << file.name.toStdString() << "\n" << eventsOf(b);

        // Back from B: a change and a deletion of each name.
        for (const File& file : files.mid(0, 3))
            b.write(file.name, file.bytes + " von b", kTuesday);
        for (const File& file : files.mid(3))
            QFile::remove(b.path(file.name));
        b.run(kFlags);
        expectClean(b, "B");
        a.run(kFlags);
        expectClean(a, "A");
        for (const File& file : files.mid(0, 3))
            EXPECT_EQ(a.read(file.name), file.bytes + " von b") << file.name.toStdString() << "\n" << eventsOf(a);
        for (const File& file : files.mid(3))
            EXPECT_FALSE(a.exists(file.name)) << file.name.toStdString() << "\n" << eventsOf(a);
        a.run(kFlags);
        b.run(kFlags);
        EXPECT_TRUE(a.recorder.results.contains(kUpToDate)) << eventsOf(a);
        EXPECT_TRUE(b.recorder.results.contains(kUpToDate)) << eventsOf(b);
    }
}

namespace {

// A file under a name of raw bytes, as an old archive or stick leaves it; false when it cannot be made.
bool writeRaw(const RunComputer& c, const QByteArray& name, const QByteArray& bytes)
{
    QDir().mkpath(c.docs());
    const QByteArray path = QFile::encodeName(c.docs()) + name;
    FILE* file = std::fopen(path.constData(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(bytes.constData(), 1, size_t(bytes.size()), file) == size_t(bytes.size());
    return std::fclose(file) == 0 && written;
}

QByteArray readRaw(const RunComputer& c, const QByteArray& name)
{
    QByteArray bytes;
    const QByteArray path = QFile::encodeName(c.docs()) + name;
    if (FILE* file = std::fopen(path.constData(), "rb")) {
        char buffer[256];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
            bytes.append(buffer, qsizetype(n));
        std::fclose(file);
    }
    return bytes;
}

} // namespace

// Names that are not UTF-8 (Latin-1 bytes from an old archive) have no text that opens them again: every run
// names them and fails, the files stay as they are on their computer, nothing else is lost or deleted, and
// a pair that differs in such a byte alone is no pair of names differing in case. Renamed, the file travels.
TEST_P(NamesAndShapes, NamesThatAreNotUtf8AreNamedEveryRunAndNeverDropped)
{
    const QByteArray pruefung = "Pr\xfc"
                                "fung.txt";
    const QByteArray maerz = "M\xe4rz.txt";
    const QByteArray moerz = "M\xf6rz.txt";
    const QByteArray folder = "Ordner \xe9t\xe9";
    TempDir computers;
    RunComputer a(computers, QStringLiteral("a"), server.location());
    RunComputer b(computers, QStringLiteral("b"), server.location());
    a.write(QStringLiteral("normal.txt"), "normal", kMonday);
    b.write(QStringLiteral("von b.txt"), "von b", kMonday);
    for (const QByteArray& name : {pruefung, maerz, moerz})
        ASSERT_TRUE(writeRaw(a, name, "inhalt " + name));
    ASSERT_EQ(::mkdir(QByteArray(QFile::encodeName(a.docs()) + folder).constData(), 0755), 0);
    ASSERT_TRUE(writeRaw(a, folder + "/innen.txt", "innen"));
    // The temporary folder cannot name these, so it cannot remove them.
    const auto removeRaw = qScopeGuard([&] {
        const QByteArray docs = QFile::encodeName(a.docs());
        for (const QByteArray& name : {pruefung, maerz, moerz, QByteArray(folder + "/innen.txt")})
            std::remove(QByteArray(docs + name).constData());
        std::remove(QByteArray(docs + folder).constData());
    });

    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        a.run(kFlags);
        b.run(kFlags);
        EXPECT_FALSE(reportedSuccess(a)) << eventsOf(a);
        for (const QString& shown : {QStringLiteral("Pr\\xFCfung.txt"),
                                     QStringLiteral("M\\xE4rz.txt"),
                                     QStringLiteral("M\\xF6rz.txt"),
                                     QStringLiteral("Ordner \\xE9t\\xE9")})
            EXPECT_TRUE(names(a, shown)) << shown.toStdString() << " not named:\n" << eventsOf(a);
        const QString events = a.recorder.events.join(u'\n');
        EXPECT_FALSE(events.contains(QStringLiteral("aus Liste entfernen"))) << eventsOf(a);
        EXPECT_FALSE(events.contains(QStringLiteral("Groß- und Kleinschreibung"))) << eventsOf(a);
        // What travels still travels, both ways.
        expectClean(b, "B");
        EXPECT_EQ(b.read(QStringLiteral("normal.txt")), "normal");
        if (round == 2) {
            EXPECT_EQ(a.read(QStringLiteral("von b.txt")), "von b");
        }
        for (const QByteArray& name : {pruefung, maerz, moerz})
            EXPECT_EQ(readRaw(a, name), "inhalt " + name) << name.toStdString();
        EXPECT_EQ(readRaw(a, folder + "/innen.txt"), "innen");
        // B holds no stand-in under a mangled name.
        for (const QString& file : filesBelow(b.docs()))
            EXPECT_FALSE(file.contains(QChar::ReplacementCharacter)) << file.toStdString();
    }

    // Renamed to UTF-8, the file travels; deleted on B, it goes on A too, and the others stay.
    ASSERT_EQ(std::rename(QByteArray(QFile::encodeName(a.docs()) + pruefung).constData(),
                          QFile::encodeName(a.path(QStringLiteral("Prüfung.txt"))).constData()),
              0);
    a.run(kFlags);
    b.run(kFlags);
    EXPECT_EQ(b.read(QStringLiteral("Prüfung.txt")), "inhalt " + pruefung) << eventsOf(b);
    QFile::remove(b.path(QStringLiteral("Prüfung.txt")));
    b.run(kFlags);
    a.run(kFlags);
    EXPECT_FALSE(a.exists(QStringLiteral("Prüfung.txt"))) << eventsOf(a);
    EXPECT_EQ(readRaw(a, maerz), "inhalt " + maerz);
    EXPECT_EQ(readRaw(a, moerz), "inhalt " + moerz);
    EXPECT_EQ(a.read(QStringLiteral("normal.txt")), "normal");
}

INSTANTIATE_TEST_SUITE_P(Run, NamesAndShapes, pathFtpAndEveryDavServer(), kindName);
