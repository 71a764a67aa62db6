/*
 * Checks the helpers of vuskSyncModule that touch files, drawing and window titles: thinning a log
 * by age and depth, CRC suffixes, wrapped text output, renaming by file time, window lookup and
 * resolving data file names. File tests work on real files in a temporary directory and compare
 * what is left on disk. Drawing tests replace the picture box with a subclass that measures text
 * by a fixed rule and records each draw call, so positions can be computed by hand. Most tests run
 * a table of cases through one call.
 */
#include "core/SyncPictureBox.h"
#include "core/vuskSyncModule.h"
#include "support/TempDir.h"

#include "base/TextFile.h"
#include "platform/WindowTitles.h"

#include <QDateTime>
#include <QFile>
#include <QList>

#include <gtest/gtest.h>

namespace {

// A fixed day passed to ThinHistory, so the age limits do not depend on the clock of the machine.
const QDate Today(2024, 3, 15);

// A log line as the log writes it, written `age` days before Today.
QString logLine(int age, int level, const QString& text)
{
    // The level is carried by the indentation, three blanks each, after the two that follow the
    // time. Age 3 and level 2 give "12.03.2024 10:00:00", then eight blanks, then the text. A
    // negative age gives a date after Today.
    return Today.addDays(-age).toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(" 10:00:00  ") +
           QString(3 * level, QLatin1Char(' ')) + text;
}

} // namespace

TEST(vuskSyncModule, ThinHistoryDropsDeeperLevelsOfOldLines)
{
    struct Case
    {
        int age;
        int level;
        const char* text;
        bool kept;
    };
    // The pairs sit on both sides of each limit: level 3 goes from 3 days on, level 2 from 14,
    // level 1 from 28, and level 0 stays at 400 days. Words such as WARNING do not protect a line;
    // its level decides.
    const Case cases[] = {
        {0, 5, "today, deep", true},
        {2, 3, "two days, level 3", true},
        {3, 3, "three days, level 3", false},
        {5, 3, "five days, level 3", false},
        {5, 2, "five days, level 2", true},
        {13, 2, "13 days, level 2", true},
        {14, 2, "14 days, level 2", false},
        {20, 1, "20 days, level 1", true},
        {20, 2, "20 days, level 2", false},
        {27, 1, "27 days, level 1", true},
        {28, 1, "28 days, level 1", false},
        {28, 0, "28 days, level 0", true},
        {400, 0, "ERROR: old but level 0", true},
        {30, 1, "WARNING: indented warning", false},
        {30, 0, "WARNING: warning", true},
        {-2, 4, "written in the future", true},
    };
    QString log;
    QString expected;
    for (const auto& c : cases) {
        const QString line = logLine(c.age, c.level, QString::fromLatin1(c.text)) + QStringLiteral("\r\n");
        log += line;
        if (c.kept)
            expected += line;
    }
    // Separators, empty lines and lines without a date in front stay whatever they follow.
    const QString always = QStringLiteral("\r\n") + QString(60, QLatin1Char('-')) + QStringLiteral("\r\n") +
                           QStringLiteral("no date here") + QString(30, QLatin1Char(' ')) + QStringLiteral("x\r\n");
    // The undated line holds blanks from column 12 to 41. Read at column 21, where the text of a
    // dated line begins, they would look like seven levels of indentation, so the missing date has
    // to be noticed first.
    log += always;
    expected += always;

    TempDir dir;
    const QString path = dir.file("config.log");
    ASSERT_TRUE(TextFile::write(path, log));
    vuskSyncModule::ThinHistory(path, Today);
    QString result;
    ASSERT_TRUE(TextFile::read(path, result));
    EXPECT_EQ(result, expected);
    // No file with the "~" suffix may remain beside the log.
    EXPECT_FALSE(QFile::exists(path + QStringLiteral("~")));
}

TEST(vuskSyncModule, ThinHistoryLeavesYoungLogsAndMissingFilesAlone)
{
    TempDir dir;
    // Nothing here is old enough to be dropped, so the file must come back byte for byte,
    // including the one-byte Latin-1 umlaut and the closing empty line.
    const QByteArray young = "\r\n" + QByteArray(60, '-') + "\r\n" +
                             logLine(1, 4, QStringLiteral(u"Müller")).toLatin1() + "\r\n" +
                             logLine(0, 2, QStringLiteral("x")).toLatin1() + "\r\n\r\n";
    const QString path = dir.write("young.log", young);
    vuskSyncModule::ThinHistory(path, Today);
    EXPECT_EQ(dir.read("young.log"), young);

    const QString missing = dir.file("missing.log");
    vuskSyncModule::ThinHistory(missing, Today);
    EXPECT_FALSE(QFile::exists(missing));

    const QString empty = dir.write("empty.log", QByteArray());
    vuskSyncModule::ThinHistory(empty, Today);
    EXPECT_EQ(dir.read("empty.log"), QByteArray());

    // A last line without its line end is kept (and ends like every other line afterwards).
    const QString open = dir.write(
        "open.log",
        (logLine(40, 1, QStringLiteral("old")) + QStringLiteral("\r\n") + logLine(40, 0, QStringLiteral("last")))
            .toLatin1());
    // At 40 days the level 1 line is past its 28 days and goes, while the level 0 line stays and
    // gains the line end it lacked.
    vuskSyncModule::ThinHistory(open, Today);
    EXPECT_EQ(dir.read("open.log"), (logLine(40, 0, QStringLiteral("last")) + QStringLiteral("\r\n")).toLatin1());
}

TEST(vuskSyncModule, CrcSuffix)
{
    struct Case
    {
        const char* crc;
        const char* suffix;
    };
    // A suffix appears only for text that reads as a number other than zero. It repeats the text
    // as given, so " 7" keeps its blank.
    const Case cases[] = {
        {"", ""},
        {"0", ""},
        {"abc", ""},
        {"-1234", ", CRC=-1234"},
        {"305419896", ", CRC=305419896"},
        {" 7", ", CRC= 7"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vuskSyncModule::CrcSuffix(QString::fromLatin1(c.crc)), QString::fromLatin1(c.suffix)) << c.crc;
}

namespace {

// Every character is 100 twips wide; records what is drawn where.
class RecordingBox : public SyncPictureBox
{
public:
    // Holds the bold state at the moment of drawing, because the box's own flag may change
    // afterwards. The defaulted comparison lets whole lists be checked at once.
    struct Drawn
    {
        int x;
        int y;
        QString text;
        bool bold;
        bool operator==(const Drawn&) const = default;
    };

    int width = 2000;
    bool bold = false;
    QList<Drawn> drawn;
    int clears = 0;

    int ScaleWidth() const override { return width; }
    // The trailing blank drawn with a word counts too: "aaa " takes 400, so a word after it moves
    // from x 50 to 450.
    int TextWidth(const QString& text) const override { return int(text.size()) * 100; }
    void SetBold(bool on) override { bold = on; }

protected:
    void Clear() override
    {
        ++clears;
        drawn.clear();
    }
    void DrawText(int x, int y, const QString& text) override { drawn.append({x, y, text, bold}); }
};

} // namespace

TEST(vuskSyncModule, PrintWrappedBreaksAtTheMarginAndAtParagraphMarks)
{
    using D = RecordingBox::Drawn;
    struct Case
    {
        const char* text;
        QList<D> drawn;
        int endY;
    };
    // Width 2000, margin 100: a word fits while x + its width stays within 1900.
    const Case cases[] = {
        {"", {}, 500},
        {"aaa bb", {{50, 500, "aaa ", false}, {450, 500, "bb ", false}}, 720},
        // 14 characters from 50: "aaaaaaaaaaaaa " ends at 1450; "bbbbb" would end at 1950.
        {"aaaaaaaaaaaaa bbbbb", {{50, 500, "aaaaaaaaaaaaa ", false}, {50, 720, "bbbbb ", false}}, 940},
        {"a\\nb", {{50, 500, "a ", false}, {50, 720, "b ", false}}, 940},
        // An empty paragraph adds three quarters of a line.
        {"a\\n\\nb", {{50, 500, "a ", false}, {50, 885, "b ", false}}, 1105},
        // Blanks between words count once.
        {"a    b", {{50, 500, "a ", false}, {250, 500, "b ", false}}, 720},
        // A word wider than the line runs past the margin, one line lower when it begins the paragraph.
        {"cccccccccccccccccccccc", {{50, 720, "cccccccccccccccccccccc ", false}}, 940},
    };
    // A new box per case, since drawn texts and CurrentY would otherwise carry over.
    for (const auto& c : cases) {
        RecordingBox box;
        vuskSyncModule::PrintWrapped(box, QString::fromLatin1(c.text), 50, 500);
        EXPECT_EQ(box.drawn, c.drawn) << c.text;
        // CurrentY ends one line height, 220, below the last drawn line: 500 becomes 720 for a
        // single line. The empty paragraph adds 165, so "b" lands at 720 + 165 = 885 and the end
        // at 1105. Empty text leaves 500 untouched.
        EXPECT_EQ(box.CurrentY, c.endY) << c.text;
    }
}

TEST(vuskSyncModule, PrintTitledTextTreatsLineBreaksLikeTheMark)
{
    RecordingBox withBreaks;
    // A leftover entry that must be gone afterwards, which shows that the box is cleared before
    // the title is drawn.
    withBreaks.drawn.append({0, 0, QStringLiteral("old"), false});
    vuskSyncModule::PrintTitledText(
        withBreaks, QStringLiteral("Hinweis"), QStringLiteral("eins\r\nzwei"), 10, 20, 30, 300);
    RecordingBox withMarks;
    vuskSyncModule::PrintTitledText(
        withMarks, QStringLiteral("Hinweis"), QStringLiteral("eins\\nzwei"), 10, 20, 30, 300);

    using D = RecordingBox::Drawn;
    // The title is bold at its own position; the text starts at 30, 300 in normal type and its
    // second line is 220 lower.
    const QList<D> expected = {
        {10, 20, "Hinweis ", true},
        {30, 300, "eins ", false},
        {30, 520, "zwei ", false},
    };
    EXPECT_EQ(withBreaks.clears, 1);
    EXPECT_EQ(withBreaks.drawn, expected);
    EXPECT_EQ(withMarks.drawn, expected);
    EXPECT_FALSE(withMarks.bold);
}

TEST(vuskSyncModule, RenameWithDateAppendsTheFileTime)
{
    TempDir dir;
    const QString path = dir.write("a.txt", "content");
    // Single-digit day, month, hour, minute and second show that the suffix pads each with a zero.
    const QDateTime written(QDate(2024, 3, 5), QTime(7, 8, 9));
    {
        // setFileTime needs an open file, and the block closes it again before the rename, which
        // an open handle can prevent on Windows.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(written, QFileDevice::FileModificationTime));
    }
    // Preset so that the check below proves a successful rename empties the error text.
    QString error = QStringLiteral("old");
    const QString dated = vuskSyncModule::RenameWithDate(path, &error);
    EXPECT_EQ(dated, path + QStringLiteral("_05.03.2024 070809"));
    EXPECT_EQ(error, QString());
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(dir.read("a.txt_05.03.2024 070809"), QByteArray("content"));

    // A missing file: nothing happens.
    EXPECT_EQ(vuskSyncModule::RenameWithDate(path, &error), path);
    EXPECT_EQ(error, QString());

    // A taken name is no reason to lose the other file: the rename fails and says so.
    const QString again = dir.write("a.txt", "newer");
    {
        QFile f(again);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(written, QFileDevice::FileModificationTime));
    }
    // The same name and file time lead to the suffix already taken. The unchanged path comes back
    // as the sign of failure, and both files keep their content.
    EXPECT_EQ(vuskSyncModule::RenameWithDate(again, &error), again);
    EXPECT_NE(error, QString());
    EXPECT_EQ(dir.read("a.txt"), QByteArray("newer"));
    EXPECT_EQ(dir.read("a.txt_05.03.2024 070809"), QByteArray("content"));
}

TEST(vuskSyncModule, WindowExistsSeesRegisteredTitlesExactly)
{
    // Asked before registering, so the later hit can only come from the window below.
    EXPECT_FALSE(vuskSyncModule::WindowExists(nullptr, QStringLiteral("Tandrel Scheduler")));
    WindowTitleServer window;
    ASSERT_TRUE(window.registerTitle(QStringLiteral("Tandrel Scheduler")));
    EXPECT_TRUE(vuskSyncModule::WindowExists(nullptr, QStringLiteral("Tandrel Scheduler")));
    EXPECT_FALSE(vuskSyncModule::WindowExists(nullptr, QStringLiteral("tandrel scheduler")));
    window.unregister();
    EXPECT_FALSE(vuskSyncModule::WindowExists(nullptr, QStringLiteral("Tandrel Scheduler")));
}

TEST(vuskSyncModule, DataFileNamesFromAnIndexStayInsideTheExchangeFolder)
{
    // An empty location means the name is refused or stands for no file. Backslashes count as
    // separators, and ".." is followed through: "sub/../../A1.dat" ends one level above /ex/.
    // Absolute paths, drive letters and URLs are refused as well.
    const struct
    {
        const char* dataFile;
        const char* location; // "" for none
    } cases[] = {
        {"A1.dat", "/ex/A1.dat"},
        {"sub\\A1.dat", "/ex/sub/A1.dat"},
        {"", ""},
        {"-", ""},
        {"..\\A1.dat", ""},
        {"sub/../../A1.dat", ""},
        {"/etc/passwd", ""},
        {"C:\\A1.dat", ""},
        {"http://elsewhere/A1.dat", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vuskSyncModule::DataFileLocation(QStringLiteral("/ex/"), QString::fromUtf8(c.dataFile)),
                  QString::fromUtf8(c.location))
            << c.dataFile;
    }
}
