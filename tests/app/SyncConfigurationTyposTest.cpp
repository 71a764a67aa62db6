// A configuration typed by hand with a slip in it, run by the real program without a display: a run that
// cannot do its job does nothing, ends with status 1 and names the file, the line and what to write instead,
// in German, on stderr and in its log. The configuration's own folder becomes the exchange folder only where
// an empty "SyncFolder=" line says so.
#include "AppFixture.h"

#include "app/SyncControl.h"
#include "app/SyncForm.h"
#include "controls/sheet/vuskSheet.h"
#include "core/ScriptedSyncDialogs.h"
#include "support/PlaceNotice.h"
#include "support/Screenshot.h"

namespace {

QByteArray bytesAt(const QString& file)
{
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

// The first steps' configuration, with the lines given in place of the head's "Type=" and "SyncFolder=" lines
// and the item given in place of "Path=$Docs, scan".
void writeHead(const Computer& computer, const QString& head, const QString& item)
{
    const QString text = QStringLiteral("Name=Büro\r\n") + head +
                         QStringLiteral("FilePattern=[SUBPATH][FILE][EXT]\r\n") +
                         QStringLiteral("Reconnect=1/0\r\n\r\n$Docs=") + computer.docs + QStringLiteral("\r\n\r\n") +
                         item + QStringLiteral("\r\n");
    writeFileAt(computer.config, TextFile::encode(text));
}

} // namespace

TEST(ConfigurationTypos, ARunThatCannotDoItsJobNamesTheLineAndDoesNothing)
{
    struct Case
    {
        const char* name;
        const char* head; // "EXCHANGE" stands for the exchange folder
        const char* item;
        const char* said;
    };
    const Case cases[] = {
        {"the key of the kind misspelt",
         "Typ=pellvar\r\nSyncFolder=EXCHANGE\r\n",
         "Path=$Docs, scan",
         "Büro.sync, Zeile 2: „Typ=“: unbekannter Eintrag; gemeint ist wohl „Type=“"},
        {"an unknown kind",
         "Type=pelvar\r\nSyncFolder=EXCHANGE\r\n",
         "Path=$Docs, scan",
         "Büro.sync, Zeile 2: Type=pelvar: unbekannte Art; möglich sind pellvar, directsync, galdern, brannock und "
         "update (gemeint ist wohl Type=pellvar)"},
        {"no kind", "SyncFolder=EXCHANGE\r\n", "Path=$Docs, scan", "Büro.sync: Type= fehlt; möglich sind pellvar"},
        {"the exchange folder's key misspelt",
         "Type=pellvar\r\nSynFolder=EXCHANGE\r\n",
         "Path=$Docs, scan",
         "Büro.sync, Zeile 3: „SynFolder=“: unbekannter Eintrag; gemeint ist wohl „SyncFolder=“"},
        {"a variable never defined",
         "Type=pellvar\r\nSyncFolder=EXCHANGE\r\n",
         "Path=$Doks, scan",
         "Büro.sync, Zeile 9: $Doks: Variable nicht definiert; gemeint ist wohl $Docs, sonst eine Zeile "
         "$Doks=ORDNER oder -var \"Doks=ORDNER\""},
        {"a key far from any",
         "Type=pellvar\r\nSyncFolder=EXCHANGE\r\nKennwort=geheim\r\n",
         "Path=$Docs, scan",
         "Büro.sync, Zeile 4: „Kennwort=“: unbekannter Eintrag; möglich sind Name, Type, SyncFolder, Flags"},
        {"the key of the key misspelt",
         "Type=pellvar\r\nSyncFolder=EXCHANGE\r\nKye=geheim\r\n",
         "Path=$Docs, scan",
         "Büro.sync, Zeile 4: „Kye=“: unbekannter Eintrag; gemeint ist wohl „Key=“"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root;
        const QString exchange = root.file(QStringLiteral("stick/austausch")) + QLatin1Char('/');
        const Computer computer(root, QStringLiteral("anna"), exchange);
        writeHead(computer,
                  QString::fromUtf8(c.head).replace(QStringLiteral("EXCHANGE"), exchange),
                  QString::fromUtf8(c.item));
        computer.write(QStringLiteral("brief.txt"), "Sehr geehrte Damen und Herren");
        const QByteArray configuration = bytesAt(computer.config);

        const ProgramRun run = runSync(computer, {QStringLiteral("-sync"), QStringLiteral("-exit")});
        EXPECT_EQ(run.status, 1) << shown(run, computer);
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.said))) << shown(run, computer);
        EXPECT_TRUE(run.err.contains(QStringLiteral("Nichts ausgeführt"))) << shown(run, computer);
        EXPECT_TRUE(computer.log().contains(QString::fromUtf8(c.said))) << shown(run, computer);
        // Nothing of the run in English, and no password shown.
        EXPECT_FALSE(run.err.contains(QStringLiteral("Unattended"))) << run.err.toStdString();
        EXPECT_FALSE(run.err.contains(QStringLiteral("geheim"))) << run.err.toStdString();
        EXPECT_FALSE(computer.log().contains(QStringLiteral("geheim"))) << computer.log().toStdString();
        // Nothing written: no exchange folder made, no index or data file beside the configuration, which
        // stays as it was.
        EXPECT_FALSE(QFileInfo::exists(exchange));
        for (const char* name : {"index.dat", "brief.txt", "Büro1.dat", "Büro2.dat"})
            EXPECT_FALSE(QFileInfo::exists(computer.folder + QString::fromUtf8(name))) << name;
        EXPECT_EQ(bytesAt(computer.config), configuration);
    }
}

// An empty "SyncFolder=" on purpose keeps its meaning: the configuration's own folder is the exchange folder.
TEST(ConfigurationTypos, AnEmptySyncFolderLineStillMakesTheConfigurationsFolderTheExchange)
{
    TempDir root;
    const Computer computer(root, QStringLiteral("anna"), QString());
    computer.write(QStringLiteral("brief.txt"), "Sehr geehrte Damen und Herren");
    ASSERT_TRUE(bytesAt(computer.config).contains("\r\nSyncFolder=\r\n"));

    const ProgramRun run = runSync(computer, {QStringLiteral("-sync"), QStringLiteral("-exit")});
    EXPECT_EQ(run.status, 0) << shown(run, computer);
    EXPECT_EQ(withoutPlaceNotice(run.err), QString()) << shown(run, computer);
    EXPECT_TRUE(QFileInfo::exists(computer.folder + QStringLiteral("index.dat")));
    EXPECT_EQ(bytesAt(computer.folder + QStringLiteral("brief.txt")), QByteArray("Sehr geehrte Damen und Herren"));
}

// In the window the run asks for the folder of a variable that no line defines. With the question cancelled the
// items of the variable are passed over: the run says so and fails, it did not do what it was asked.
TEST(ConfigurationTypos, InTheWindowAVariableWithoutAFolderFailsTheRun)
{
    AppWorld world;
    const QString exchange = world.root.file(QStringLiteral("austausch")) + QLatin1Char('/');
    const Computer a(world.root, QStringLiteral("anna"), exchange);
    writeHead(a,
              QStringLiteral("Type=pellvar\r\nSyncFolder=") + exchange + QStringLiteral("\r\n"),
              QStringLiteral("Path=$Doks, scan"));
    a.write(QStringLiteral("brief.txt"), "Sehr geehrte Damen und Herren");
    ScriptedSyncDialogs dialogs;
    dialogs.answerEditItem = [](SyncEditItemFields& fields) { fields.Tag.clear(); };
    AppWorld::commandLine({a.config});
    SyncForm form;
    ASSERT_FALSE(form.FormLoad().has_value());
    SyncControl& control = *form.SyncControl1;

    control.DoCommand(QStringLiteral("Jetzt Synchronisieren"));
    EXPECT_EQ(dialogs.shownEditItems.size(), 1);
    EXPECT_EQ(control.ResultType, 2) << control.ResultText.toStdString();
    const QStringList rows = rowTexts(*control.vuskSheet1);
    EXPECT_TRUE(
        rows.contains(QStringLiteral("$Doks: Variable nicht definiert, ihre Einträge wurden nicht abgeglichen")))
        << rows.join(u'\n').toStdString();
    EXPECT_FALSE(rows.filter(QStringLiteral("erfolgreich abgeschlossen")).isEmpty() &&
                 rows.filter(QStringLiteral("nicht erfolgreich")).isEmpty())
        << rows.join(u'\n').toStdString();
    SaveScreenshot(&form, QStringLiteral("sync-variable-without-folder"));

    // A key misspelt: the window's run names the line and runs nothing, as the run without a display does.
    writeHead(a,
              QStringLiteral("Type=pellvar\r\nSynFolder=") + exchange + QStringLiteral("\r\n"),
              QStringLiteral("Path=$Docs, scan"));
    control.OpenFolder(a.config, false);
    control.DoCommand(QStringLiteral("Jetzt Synchronisieren"));
    EXPECT_EQ(control.ResultType, 2) << control.ResultText.toStdString();
    const QStringList refused = rowTexts(*control.vuskSheet1);
    EXPECT_TRUE(refused.contains(
        a.config + QStringLiteral(", Zeile 3: „SynFolder=“: unbekannter Eintrag; gemeint ist wohl „SyncFolder=“")))
        << refused.join(u'\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(a.folder + QStringLiteral("index.dat")));
    SaveScreenshot(&form, QStringLiteral("sync-configuration-misspelt-key"));
}

// What a configuration holds that the eye misses (a blank after a value, a tab before a key) or that a terminal
// would play (an escape sequence, a bell) is named in the refusal, never passed on as it is; so is a switch's
// folder.
TEST(ConfigurationTypos, TextThatDoesNotShowIsNamedNotPlayed)
{
    struct Case
    {
        const char* name;
        QString head; // "EXCHANGE" stands for the exchange folder
        QString item;
        QString said;
    };
    const QString kinds = QStringLiteral("möglich sind pellvar, directsync, galdern, brannock und update");
    const Case cases[] = {
        {"a blank after the kind",
         QStringLiteral("Type=pellvar \r\nSyncFolder=EXCHANGE\r\n"),
         QStringLiteral("Path=$Docs, scan"),
         QStringLiteral("Büro.sync, Zeile 2: Type=„pellvar “ (ein Leerzeichen am Ende): unbekannte Art; ") + kinds +
             QStringLiteral(" (gemeint ist wohl Type=pellvar)")},
        {"a tab before a key",
         QStringLiteral("Type=pellvar\r\nSyncFolder=EXCHANGE\r\n"),
         QStringLiteral("\tPath=$Docs, scan"),
         QStringLiteral("Büro.sync, Zeile 9: „\\u{0009}Path=“ (ein Tabulator am Anfang): unbekannter Eintrag; gemeint "
                        "ist wohl „Path=“")},
        {"a title sequence and a bell in the kind",
         QStringLiteral("Type=pell\x1b]0;Titel\avar\r\nSyncFolder=EXCHANGE\r\n"),
         QStringLiteral("Path=$Docs, scan"),
         QStringLiteral("Büro.sync, Zeile 2: Type=„pell\\u{001B}]0;Titel\\u{0007}var“: unbekannte Art; ") + kinds},
        {"a clear-screen sequence in a key",
         QStringLiteral("Type=pellvar\r\nSync\x1b[2JFolder=EXCHANGE\r\n"),
         QStringLiteral("Path=$Docs, scan"),
         QStringLiteral("Büro.sync, Zeile 3: „Sync\\u{001B}[2JFolder=“: unbekannter Eintrag")},
        {"a colour sequence in a variable's name",
         QStringLiteral("Type=pellvar\r\nSyncFolder=EXCHANGE\r\n"),
         QStringLiteral("Path=$Do\x1b[31mcs, scan"),
         QStringLiteral("Büro.sync, Zeile 9: „$Do\\u{001B}[31mcs“: Variable nicht definiert; eine Zeile "
                        "$Do\\u{001B}[31mcs=ORDNER")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root;
        const QString exchange = root.file(QStringLiteral("stick/austausch")) + QLatin1Char('/');
        const Computer computer(root, QStringLiteral("anna"), exchange);
        writeHead(computer, QString(c.head).replace(QStringLiteral("EXCHANGE"), exchange), c.item);
        computer.write(QStringLiteral("brief.txt"), "Sehr geehrte Damen und Herren");

        const ProgramRun run = runSync(computer, {QStringLiteral("-sync"), QStringLiteral("-exit")});
        EXPECT_EQ(run.status, 1) << shown(run, computer);
        EXPECT_TRUE(run.err.contains(c.said)) << shown(run, computer);
        EXPECT_TRUE(computer.log().contains(c.said)) << shown(run, computer);
        for (const QChar played : {QChar(0x1b), QChar(0x07), QChar(u'\t')}) {
            EXPECT_FALSE(run.err.contains(played)) << shown(run, computer);
            EXPECT_FALSE(run.out.contains(played)) << shown(run, computer);
            EXPECT_FALSE(computer.log().contains(played)) << shown(run, computer);
        }
        EXPECT_FALSE(QFileInfo::exists(exchange));
    }

    // A switch's folder, within the configuration's folders and outside them.
    TempDir root;
    const QString exchange = root.file(QStringLiteral("austausch")) + QLatin1Char('/');
    const Computer computer(root, QStringLiteral("anna"), exchange);
    computer.write(QStringLiteral("brief.txt"), "Sehr geehrte Damen und Herren");
    const QString inside = computer.docs + QStringLiteral("/Al\x1b]0;x\at");
    const QString outside = root.file(QStringLiteral("and\x1b[2Jers"));
    const struct
    {
        QString folder;
        QString said;
    } switches[] = {
        {inside,
         QStringLiteral("-deletevanished „") + computer.docs +
             QStringLiteral("/Al\\u{001B}]0;x\\u{0007}t“: darin hält dieser Lauf keine Datei zurück")},
        {outside,
         QStringLiteral("-deletevanished „") + root.file(QStringLiteral("and\\u{001B}[2Jers")) +
             QStringLiteral("“: liegt in keinem Ordner der Konfiguration")},
    };
    for (const auto& s : switches) {
        SCOPED_TRACE(s.said.toStdString());
        const ProgramRun run = runSync(
            computer, {QStringLiteral("-sync"), QStringLiteral("-deletevanished"), s.folder, QStringLiteral("-exit")});
        EXPECT_TRUE(run.err.contains(s.said)) << shown(run, computer);
        for (const QChar played : {QChar(0x1b), QChar(0x07)}) {
            EXPECT_FALSE(run.err.contains(played)) << shown(run, computer);
            EXPECT_FALSE(computer.log().contains(played)) << shown(run, computer);
        }
    }
}

// A value of any length is refused at once: the guess at what was meant compares only words of about the
// length of the known ones, and a refusal shows the start of a long value with its length. The program stays
// as small as with a short slip (it did build a table of every letter against every letter: hundreds of
// megabytes, minutes, or a crash).
TEST(ConfigurationTypos, ALongValueIsRefusedAtOnceAndSmall)
{
    const auto runMeasured = [](const Computer& computer) {
        return runProgram(
            QStringLiteral(SYNC_PROGRAM),
            {computer.config, QStringLiteral("-ini"), computer.ini, QStringLiteral("-sync"), QStringLiteral("-exit")},
            computer.home,
            {},
            {},
            peakMeasured());
    };
    const QString longName(50000, u'y');
    struct Case
    {
        const char* name;
        QString head;
        QString variables;
        QString item;
        QString said;
        qint64 size; // bytes of the long values
    };
    const Case cases[] = {
        {"a short slip, for comparison",
         QStringLiteral("Type=pelvar\r\n"),
         QString(),
         QStringLiteral("Path=$Docs, scan"),
         QStringLiteral("Zeile 2: Type=pelvar: unbekannte Art"),
         0},
        {"a kind of a megabyte",
         QStringLiteral("Type=") + QString(1 << 20, u'p') + QStringLiteral("\r\n"),
         QString(),
         QStringLiteral("Path=$Docs, scan"),
         QStringLiteral("Zeile 2: Type=") + QString(40, u'p') + QStringLiteral("… (1.048.576 Zeichen): unbekannte Art"),
         1 << 20},
        {"a kind of ten megabytes",
         QStringLiteral("Type=") + QString(10 << 20, u'p') + QStringLiteral("\r\n"),
         QString(),
         QStringLiteral("Path=$Docs, scan"),
         QStringLiteral("Zeile 2: Type=") + QString(40, u'p') +
             QStringLiteral("… (10.485.760 Zeichen): unbekannte Art"),
         10 << 20},
        {"two variables of 50,000 letters, one of them never defined",
         QStringLiteral("Type=pellvar\r\n"),
         QLatin1Char('$') + longName + QStringLiteral("x=DOCS\r\n"),
         QStringLiteral("Path=$") + longName + QStringLiteral("z, scan"),
         QStringLiteral("$") + QString(40, u'y') + QStringLiteral("… (50.002 Zeichen): Variable nicht definiert"),
         100000},
    };
    qint64 comparison = -1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root;
        const QString exchange = root.file(QStringLiteral("stick/austausch")) + QLatin1Char('/');
        const Computer computer(root, QStringLiteral("anna"), exchange);
        writeHead(computer,
                  c.head + QStringLiteral("SyncFolder=") + exchange + QStringLiteral("\r\n") +
                      QString(c.variables).replace(QStringLiteral("DOCS"), computer.docs),
                  c.item);

        const ProgramRun run = runMeasured(computer);
        EXPECT_EQ(run.status, 1) << shown(run, computer).substr(0, 2000);
        EXPECT_TRUE(run.err.contains(c.said)) << shown(run, computer).substr(0, 2000);
        // Said in a line, not in megabytes.
        EXPECT_LT(run.err.size(), 8000) << shown(run, computer).substr(0, 2000);
        const qint64 peak = peakKilobytes(run);
        ASSERT_GT(peak, 0) << run.err.left(2000).toStdString();
        if (comparison < 0) {
            comparison = peak;
            continue;
        }
        // The file read and its text held a few times over, no more.
        EXPECT_LT(peak, comparison + 8 * c.size / 1024 + 4096) << "KB, with a short slip " << comparison << " KB";
    }
}
