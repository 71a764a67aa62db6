// The protocol view on a log of several runs, its details, filter and deletions, the level of later runs,
// and the advisor hints with the settings that switch them off.
#include "AppFixture.h"

#include "WindowInput.h"
#include "app/SyncAdvisorPanel.h"
#include "app/SyncControl.h"
#include "app/SyncForm.h"
#include "base/StdLog.h"
#include "base/StdRegistry.h"
#include "controls/vuskButton.h"
#include "support/Screenshot.h"
#include "support/ScriptedPrompter.h"

#include <QDate>
#include <QTest>

namespace {

// Builds one log line: time stamp, two blanks, three more blanks per level, the text and CRLF. At
// level 3 the text therefore starts 11 blanks after the time.
QString line(const QString& when, int level, const QString& text)
{
    return when + QStringLiteral("  ") + QString(3 * level, QLatin1Char(' ')) + text + QStringLiteral("\r\n");
}

// It begins with a line break of its own although line() already ends in one, so an empty line
// stands before the 60 dashes.
const QString Separator = QStringLiteral("\r\n") + QString(60, QLatin1Char('-')) + QStringLiteral("\r\n");

// Four runs: one without compressed bytes, one with, one ending in an error line, one without a result.
QString logFixture()
{
    // The runs stand oldest first and a day apart. The tests rely on both: the view lists them the
    // other way round, and shortening by date has to cut between two of them.
    const QString d1 = QStringLiteral("12.12.2026 09:00:00");
    const QString d2 = QStringLiteral("13.12.2026 10:00:00");
    const QString d3 = QStringLiteral("14.12.2026 11:00:00");
    const QString d4 = QStringLiteral("15.12.2026 12:00:00");
    return Separator + line(d1, 0, QStringLiteral("Tandrel (pellvar): Büro (Sync)")) +
           line(d1, 1, QStringLiteral("upload /a/notiz.txt")) +
           line(d1, 0, QStringLiteral("erfolgreich abgeschlossen   (1/1 Dateien, 30 Bytes, 0:00:00, 2.0 KB/s)")) +
           Separator + line(d2, 0, QStringLiteral("Tandrel (pellvar): Büro (Sync)")) +
           line(d2, 3, QStringLiteral("tief eins")) + line(d2, 3, QStringLiteral("WARNING: tief zwei")) +
           line(d2,
                0,
                QStringLiteral(
                    "erfolgreich abgeschlossen   (2/3 Dateien, 48 Bytes, komprimiert 30, 0:00:01, 1.9 KB/s)")) +
           Separator + line(d3, 0, QStringLiteral("Tandrel (pellvar): Büro (Sync)")) +
           line(d3, 1, QStringLiteral("ERROR: Verbindung mit Server nicht möglich")) +
           line(d3, 0, QStringLiteral("ERROR: Verbindung mit Server nicht möglich")) + Separator +
           line(d4, 0, QStringLiteral("Tandrel (pellvar): Büro (Sync Vorschau)"));
}

// The order of the members matters, as each is initialised from those above it: the exchange path
// needs the world's root, the computer needs the exchange path, the log path needs the computer's
// folder, and the two references need the form. Destruction runs backwards, so the form goes while
// the world still stands.
struct LogWindow
{
    AppWorld world;
    QString exchange = world.root.file(QStringLiteral("exchange")) + QLatin1Char('/');
    Computer a{world.root, QStringLiteral("a"), exchange};
    QString log = a.folder + QStringLiteral("Büro.log");
    SyncForm form;
    SyncControl& control = *form.SyncControl1;
    vuskSheet& sheet = *control.vuskSheet1;

    // The log is on disk and the command line set before the form loads. The checks are EXPECT
    // rather than ASSERT because ASSERT returns from the function, which a constructor does not
    // allow; a failure here is reported and the test goes on.
    explicit LogWindow(const QString& text = logFixture())
    {
        EXPECT_TRUE(TextFile::write(log, text));
        AppWorld::commandLine({a.config});
        EXPECT_FALSE(form.FormLoad().has_value());
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
        control.DoCommand(QStringLiteral("#Protokoll"));
    }
    // Gives each sheet row as "indent|icon|text", with tabs between the columns of the text.
    // ListItems counts from 1, so the row at index 0 of this list is ListItems(1).
    QStringList rows() const
    {
        QStringList texts;
        for (qint32 i = 1; i <= sheet.Count(); ++i) {
            const SheetRow row = sheet.ListItems(i);
            texts << QString::number(row->Indent) + QLatin1Char('|') + row->Icon() + QLatin1Char('|') + row->Text();
        }
        return texts;
    }
    QString logText() const
    {
        QString text;
        TextFile::read(log, text);
        return text;
    }
    // The answer is laid ready before the command, because the menu opens while DoCommand runs.
    // The record of the menu has to live until the command is back.
    void choose(const QString& command, const QString& entry)
    {
        PopupSeen seen;
        answerPopup(seen, entry);
        control.DoCommand(command);
    }
};

} // namespace

TEST(SyncProtocol, RunsOfTheLogAreRowsWithTheirLinesOnDemand)
{
    LogWindow w;
    EXPECT_EQ(w.control.ViewState(), SyncView::Protocol);
    EXPECT_EQ(w.control.ListKind(), QStringLiteral("Logs"));
    // Columns after the result: files done, files in all, bytes, compressed bytes, duration, rate.
    // The icon is a warning although the run succeeded, because one of its lines starts with
    // WARNING. The log's "1.9" is shown as "1,9". The row is compared again after expanding, which
    // must not change it.
    const QString run2 = QStringLiteral("0|warning|13.12.2026 10:00:00\tSync - erfolgreich abgeschlossen\t2\t3\t48 "
                                        "Bytes\t30\t0:00:01\t1,9 KB/s");
    // Three runs with one placeholder row each make six rows, newest first. The run of the 15th is
    // absent because the view starts with the filter on real sync runs. The failed run has no
    // figures, so its six columns stay empty; the run of the 12th leaves only the compressed bytes
    // empty.
    EXPECT_EQ(w.rows(),
              QStringList({QStringLiteral("0|error|14.12.2026 11:00:00\tSync - ERROR: Verbindung mit Server nicht "
                                          "möglich\t\t\t\t\t\t"),
                           QStringLiteral("1||..."),
                           run2,
                           QStringLiteral("1||..."),
                           QStringLiteral("0|ok|12.12.2026 09:00:00\tSync - erfolgreich abgeschlossen\t1\t1\t30 "
                                          "Bytes\t\t0:00:00\t2,0 KB/s"),
                           QStringLiteral("1||...")}))
        << w.rows().join(u'\n').toStdString();

    // A run's lines: the jump from level 0 to 3 shows one step deeper, and so do the lines after it.
    // As the sheet does when its box is clicked: the row is expanded, then the event comes.
    w.sheet.ListItems(3)->Expanded = true;
    // Row 3 is the run of the 13th, since rows 1 and 2 are the newest run and its placeholder. The
    // signal makes the control put the run's lines in the placeholder's place.
    Q_EMIT w.sheet.expand(3);
    w.sheet.Refresh();
    // mid() counts from 0, so this takes the run and its four lines. Their levels 0, 3, 3, 0
    // become the indents 1, 2, 2, 1.
    EXPECT_EQ(w.rows().mid(2, 5),
              QStringList({run2,
                           QStringLiteral("1|ok|13.12.2026 10:00:00\tTandrel (pellvar): Büro (Sync)"),
                           QStringLiteral("2|ok|13.12.2026 10:00:00\ttief eins"),
                           QStringLiteral("2|warning|13.12.2026 10:00:00\tWARNING: tief zwei"),
                           QStringLiteral("1|ok|13.12.2026 10:00:00\terfolgreich abgeschlossen   (2/3 Dateien, 48 "
                                          "Bytes, komprimiert 30, 0:00:01, 1,9 KB/s)")}))
        << w.rows().join(u'\n').toStdString();
    SaveScreenshot(&w.form, QStringLiteral("sync-protocol"));

    // The filter shows the run without a result too, and back.
    w.choose(QStringLiteral("Filter"), QStringLiteral("alle Aktionen anzeigen"));
    // Four runs with a placeholder each. The list is built anew by the filter, so the run expanded
    // above is closed again; with its four lines still open there would be 11 rows.
    EXPECT_EQ(w.sheet.Count(), 8);
    EXPECT_EQ(w.rows().first(), QStringLiteral("0|ok|15.12.2026 12:00:00\tSync Vorschau\t\t\t\t\t\t"));
    w.choose(QStringLiteral("Filter"), QStringLiteral("nur echte Abgleich-Aktionen anzeigen"));
    EXPECT_EQ(w.sheet.Count(), 6);
    // The two filter entries exclude each other, so the check mark has to leave one when it moves
    // to the other.
    EXPECT_TRUE(w.control.Menus().menu_filter_sync->isChecked());
    EXPECT_FALSE(w.control.Menus().menu_filter_all->isChecked());
}

// A run whose log holds an error after its result line (written by an older version, or a mail that did
// not go out) reads as a failure beside its red icon, with its figures.
TEST(SyncProtocol, ARunWithAnErrorNeverReadsAsASuccess)
{
    // The error line follows the result line, so a reader that stopped at the result would still
    // take this run for a success.
    const QString when = QStringLiteral("12.12.2026 09:00:00");
    LogWindow w(
        Separator + line(when, 0, QStringLiteral("Tandrel (pellvar): Büro (Sync)")) +
        line(when, 1, QStringLiteral("upload /a/notiz.txt")) +
        line(when, 0, QStringLiteral("erfolgreich abgeschlossen   (1/1 Dateien, 30 Bytes, 0:00:00, 2.0 KB/s)")) +
        line(when, 1, QStringLiteral("ERROR: ERROR - mail sent to: anna@example.org:Keine Antwort vom Server")));
    // Only the wording turns into a failure. The figures still come from the result line: 1 of 1
    // files, 30 bytes, no compressed bytes, 0:00:00 and 2,0 KB/s.
    EXPECT_EQ(
        w.rows(),
        QStringList({QStringLiteral("0|error|12.12.2026 09:00:00\tSync - nicht erfolgreich abgeschlossen\t1\t1\t30 "
                                    "Bytes\t\t0:00:00\t2,0 KB/s"),
                     QStringLiteral("1||...")}))
        << w.rows().join(u'\n').toStdString();
}

TEST(SyncProtocol, DatesShowWholeAndTheTextColumnGrowsWithTheWindow)
{
    // Also a narrow date column stored by hand gets the room a date and time need.
    for (const char* stored : {"", "900,3000,800R,800R,1000R,1000R,1000R,1200R"}) {
        SCOPED_TRACE(stored);
        LogWindow w;
        // The constructor has already opened the view, so a stored layout only takes effect when
        // the view is opened again.
        if (*stored) {
            w.control.LayoutLogs = QString::fromLatin1(stored);
            w.control.DoCommand(QStringLiteral("#Protokoll"));
        }
        // Collects what the sheet prints in one refresh. The trace holds a reference to the local
        // list, so it is taken off again before the list goes out of scope. Events are processed
        // in between so that a repaint still waiting is caught too.
        const auto printed = [&] {
            QList<SheetPrint> prints;
            w.sheet.setPrintTrace([&](const SheetPrint& p) { prints << p; });
            w.sheet.Refresh();
            QCoreApplication::processEvents();
            w.sheet.setPrintTrace(nullptr);
            return prints;
        };
        // Returns the place of the first print with exactly this text, or -1. A shortened date
        // would not match, so a result of 0 or more means that it was printed whole. The header
        // flag tells a column title from a cell.
        const auto xOf = [](const QList<SheetPrint>& prints, const QString& text, bool header) {
            for (const SheetPrint& p : prints) {
                if (p.text == text && p.header == header)
                    return p.x;
            }
            return -1;
        };
        QList<SheetPrint> prints = printed();
        EXPECT_GE(xOf(prints, QStringLiteral("14.12.2026 11:00:00"), false), 0);
        // This column stands to the right of the text column, so its place shows how wide the text
        // column is.
        const qint32 narrow = xOf(prints, QStringLiteral("Dateien"), true);
        w.form.resize(w.form.width() - 100, w.form.height());
        QCoreApplication::processEvents();
        prints = printed();
        EXPECT_GE(xOf(prints, QStringLiteral("14.12.2026 11:00:00"), false), 0);
        if (!*stored) {
            // Places count 15 units to the pixel: a window 100 pixels narrower moves the column
            // 1500 units to the left, so the text column alone gives up the whole width.
            EXPECT_EQ(xOf(prints, QStringLiteral("Dateien"), true), narrow - 100 * 15);
        }
    }
}

TEST(SyncProtocol, DetailLinesShowWholeDatesAndRunOnOverTheEmptyFigures)
{
    LogWindow w;
    const QString when = QStringLiteral("14.12.2026 04:05:06");
    const QString deep = QStringLiteral("Ordner /home/anna/Dokumente/Projekte/Archiv 2026 durchsucht");
    const QString result =
        QStringLiteral("erfolgreich abgeschlossen   (2/3 Dateien, 48 Bytes, komprimiert 30, 0:00:01, 1.9 KB/s)");
    // Replaces the log after the window has read the first one, so the view must be opened again
    // below. The levels rise one at a time from 0 to 4 to nest the long line as deep as possible
    // here.
    ASSERT_TRUE(TextFile::write(w.log,
                                Separator + line(when, 0, QStringLiteral("Tandrel (pellvar): Büro (Sync)")) +
                                    line(when, 1, QStringLiteral("eins")) + line(when, 2, QStringLiteral("zwei")) +
                                    line(when, 3, QStringLiteral("drei")) + line(when, 4, deep) +
                                    line(when, 0, result)));
    w.control.DoCommand(QStringLiteral("#Protokoll"));
    ASSERT_EQ(w.sheet.Count(), 2);
    w.sheet.ListItems(1)->Expanded = true;
    Q_EMIT w.sheet.expand(1);
    // The run and its six lines. Row 6 is the line of level 4; without a jump in the levels each
    // indent is the level plus one, hence 5.
    ASSERT_EQ(w.sheet.Count(), 7);
    ASSERT_EQ(w.sheet.ListItems(6)->Indent, 5);
    // Rows 2 to 5 are the ancestors of row 6. Each must be open, or the deep line would be hidden
    // and not printed.
    for (qint32 row = 2; row <= 5; ++row)
        w.sheet.ListItems(row)->Expanded = true;

    QStringList printed;
    w.sheet.setPrintTrace([&](const SheetPrint& p) { printed << p.text; });
    w.sheet.Refresh();
    w.sheet.setPrintTrace(nullptr);
    // Every detail row's date whole, however deep; the long lines whole beside the empty figure columns.
    EXPECT_EQ(printed.count(when), 7) << printed.join(u'|').toStdString();
    // The list is searched for the whole text, so a line cut off at its column's edge would fail
    // here.
    EXPECT_TRUE(printed.contains(deep)) << printed.join(u'|').toStdString();
    // Its sizes as a German reader reads them.
    EXPECT_TRUE(printed.contains(
        QStringLiteral("erfolgreich abgeschlossen   (2/3 Dateien, 48 Bytes, komprimiert 30, 0:00:01, 1,9 KB/s)")))
        << printed.join(u'|').toStdString();
    SaveScreenshot(&w.form, QStringLiteral("sync-protocol-details-whole"));
}

// The steps build on each other: each one works on the log the step before has left, and the
// prompter gives its answers in the order they were laid in.
TEST(SyncProtocol, TheLogIsShortenedByLevelDateOrWholly)
{
    LogWindow w;
    ScriptedPrompter prompter;

    // Level 2 and deeper go; a level that is no number changes nothing.
    prompter.type(QStringLiteral("keine"));
    w.choose(QStringLiteral("Löschen"), QStringLiteral("Level löschen"));
    EXPECT_EQ(w.logText(), logFixture());
    prompter.type(QStringLiteral("2"));
    w.choose(QStringLiteral("Löschen"), QStringLiteral("Level löschen"));
    EXPECT_EQ(prompter.inputs.last().proposal, QStringLiteral("2"));
    EXPECT_EQ(prompter.inputs.last().title, QStringLiteral("Protokoll löschen: Level"));
    // Both "tief" lines are of level 3 and go; the upload line of level 1 stays.
    EXPECT_FALSE(w.logText().contains(QStringLiteral("tief")));
    EXPECT_TRUE(w.logText().contains(QStringLiteral("upload /a/notiz.txt")));

    // Up to a day: the proposal is the last day of the month before last; the answered day goes too.
    QDate before = QDate::currentDate().addMonths(-2);
    // Only the day is moved, to the end of the month. On 15 May, for example, two months back is
    // 15 March, and the proposal becomes 31 March.
    before.setDate(before.year(), before.month(), before.daysInMonth());
    prompter.type(QStringLiteral("13.12.2026"));
    w.choose(QStringLiteral("Löschen"), QStringLiteral("bis Datum löschen"));
    EXPECT_EQ(prompter.inputs.last().proposal, before.toString(QStringLiteral("dd.MM.yyyy")));
    EXPECT_FALSE(w.logText().contains(QStringLiteral("13.12.2026")));
    EXPECT_FALSE(w.logText().contains(QStringLiteral("12.12.2026")));
    // The separator before the first run left is gone as well, so the log begins with that run's
    // time stamp.
    EXPECT_TRUE(w.logText().startsWith(QStringLiteral("14.12.2026 11:00:00")));
    // The run of the 14th and its placeholder. The preview of the 15th is still in the log but
    // filtered out.
    EXPECT_EQ(w.sheet.Count(), 2);

    // All of it, after the question; No keeps it.
    prompter.answer(Prompter::Answer::No).answer(Prompter::Answer::Yes);
    // The first pass is answered with No and the second with Yes, so the file must outlast this
    // one. After Yes the file itself is gone, not just emptied.
    w.choose(QStringLiteral("Löschen"), QStringLiteral("alle löschen"));
    EXPECT_TRUE(QFileInfo::exists(w.log));
    EXPECT_EQ(prompter.messages.last().text, QStringLiteral("Wirklich komplett löschen?"));
    w.choose(QStringLiteral("Löschen"), QStringLiteral("alle löschen"));
    EXPECT_FALSE(QFileInfo::exists(w.log));
    EXPECT_EQ(w.sheet.Count(), 0);
    PopupSeen disabled;
    // No entry is named, as the menu is only looked at: without a log all three deletions are
    // greyed out.
    answerPopup(disabled);
    w.control.DoCommand(QStringLiteral("Löschen"));
    EXPECT_EQ(disabled.entries,
              QStringList({QStringLiteral("alle löschen (grau)"),
                           QStringLiteral("bis Datum löschen (grau)"),
                           QStringLiteral("Level löschen (grau)")}));

    // The level of detail switches between 2 and 3, kept for later starts; the next run follows it.
    w.choose(QStringLiteral("Hilfe"), QStringLiteral("Protokoll-Level erhöhen"));
    EXPECT_EQ(RegistryLogLevel, 3);
    EXPECT_EQ(StdRegistry::ReadValue(StdRegistry::HKEY_CURRENT_USER,
                                     QStringLiteral("Software\\KAVOR AG\\Tandrel"),
                                     QStringLiteral("LogLevel")),
              QStringLiteral("3"));
    // Gives the run a new file to work on. The log level is read after the run, which is what
    // takes over the raised setting.
    w.a.write(QStringLiteral("neu.txt"), "neu");
    w.control.DoCommand(QStringLiteral("Jetzt Synchronisieren"));
    EXPECT_EQ(w.control.ResultType, 0) << w.control.ResultText.toStdString();
    EXPECT_EQ(StdLog::LogLevel(), 3);
    w.choose(QStringLiteral("Hilfe"), QStringLiteral("Protokoll-Level erhöhen"));
    EXPECT_EQ(RegistryLogLevel, 2);
    // Three typed texts and two answers were laid in. If one were left over, a question would not
    // have been asked.
    EXPECT_TRUE(prompter.allUsed());
}

TEST(SyncAdvisor, HintsShowUntilTheUserSwitchesThemOff)
{
    AppWorld world;
    AppWorld::commandLine({});
    SyncForm form;
    ASSERT_FALSE(form.FormLoad().has_value());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    SyncControl& control = *form.SyncControl1;
    SyncAdvisorPanel& panel = *control.PicRatgeber;

    // The first start greets; the list gives the panel its width.
    ASSERT_FALSE(panel.isHidden());
    EXPECT_TRUE(panel.Printed().join(u' ').startsWith(QStringLiteral("Herzlich willkommen! Sie können")))
        << panel.Printed().join(u'|').toStdString();
    EXPECT_EQ(control.AdvisorTag(), QStringLiteral("Msg1"));
    // The 177 units belong to the panel and the 12 remain free in either case, so hiding the panel
    // gives the list exactly its width back.
    EXPECT_EQ(control.vuskSheet1->width(), control.width() - 12 - 177);
    SaveScreenshot(&form, QStringLiteral("sync-advisor"));
    control.HideAdvisor();
    EXPECT_EQ(control.vuskSheet1->width(), control.width() - 12);

    // Which hints show for the stored choices.
    const auto shows = [&](qint16 nr) {
        // The panel is hidden first, so that a hint left over from the call before does not count
        // as shown. The text carries a backslash and an n as two characters; the panel breaks the
        // line there and, as checked below, prints no empty line.
        control.HideAdvisor();
        control.Ratgeber(QStringLiteral("Titel"), QStringLiteral("Zeile\\n\\nnach einer Leerzeile"), nr);
        return !panel.isHidden();
    };
    vuskSyncModule::SetIniValue(QStringLiteral("Global"), QStringLiteral("Ratgeber"), QStringLiteral("5"));
    vuskSyncModule::SaveSetting(QStringLiteral("Ratgeber"), QStringLiteral("Msg2"), QStringLiteral("1"));
    // The stored number is a bit mask in which hint n has the value 2^(n-1). 5 is 1 + 4, so hints
    // 1 and 3 are off and hint 2 is free to show.
    EXPECT_FALSE(shows(1));
    EXPECT_TRUE(shows(2));
    EXPECT_EQ(panel.Printed(),
              QStringList({QStringLiteral("Titel"), QStringLiteral("Zeile"), QStringLiteral("nach einer Leerzeile")}));
    EXPECT_FALSE(shows(3));
    vuskSyncModule::SaveSetting(QStringLiteral("Ratgeber"), QStringLiteral("Msg2"), QStringLiteral("0"));
    // Bit 2 is still clear in the mask, so the registry value "0" is enough by itself to hold a
    // hint back.
    EXPECT_FALSE(shows(2));

    // "ausblenden" sets the hint's bit and its registry value; "alle ausblenden" switches all off.
    vuskSyncModule::SetIniValue(QStringLiteral("Global"), QStringLiteral("Ratgeber"), QString());
    ASSERT_TRUE(shows(4));
    QTest::mouseClick(control.vuskButtonRatgeber, Qt::LeftButton, {}, control.vuskButtonRatgeber->rect().center());
    EXPECT_TRUE(panel.isHidden());
    // Hint 4 has the bit 2^3 = 8.
    EXPECT_EQ(vuskSyncModule::GetIniValue(QStringLiteral("Global"), QStringLiteral("Ratgeber"), QString()),
              QStringLiteral("8"));
    EXPECT_EQ(vuskSyncModule::GetSetting(QStringLiteral("Ratgeber"), QStringLiteral("Msg4"), QString()),
              QStringLiteral("0"));
    ASSERT_TRUE(shows(1));
    QTest::mouseClick(control.vuskButtonRatgeber, Qt::LeftButton, {}, control.vuskButtonRatgeber->rect().center());
    // The bit of hint 1 is added to the one already stored: 8 + 1 = 9.
    EXPECT_EQ(vuskSyncModule::GetIniValue(QStringLiteral("Global"), QStringLiteral("Ratgeber"), QString()),
              QStringLiteral("9"));
    ASSERT_TRUE(shows(5));
    QTest::mouseClick(
        control.vuskButtonRatgeberAll, Qt::LeftButton, {}, control.vuskButtonRatgeberAll->rect().center());
    // The dash takes the place of the whole mask, not just of the bit for hint 5.
    EXPECT_EQ(vuskSyncModule::GetIniValue(QStringLiteral("Global"), QStringLiteral("Ratgeber"), QString()),
              QStringLiteral("-"));
    EXPECT_EQ(vuskSyncModule::GetSetting(QStringLiteral("Ratgeber"), QString(), QString()), QStringLiteral("0"));
    // Hint 6 was never switched off by itself, so only the general switch can hold it back.
    EXPECT_FALSE(shows(6));
}
