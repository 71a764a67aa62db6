#include "base/StdRes.h"
#include "base/StdLog.h"
#include "base/Translate.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDir.h"

#include <QSet>
#include <QStringList>
#include <gtest/gtest.h>

TEST(Translate, GermanTextsByNumber)
{
    struct Case
    {
        qint16 number;
        QString text;
    };
    // Gaps inside the table, numbers beyond it and the largest qint16 all give an empty text. In
    // 3258 the line breaks are a backslash followed by the letter n, two characters each, and are
    // not turned into real breaks by the lookup.
    const Case cases[] = {
        {1192, QStringLiteral("Ok")},
        {1001, QString()}, // captions live in language files only
        {1193, QString()},
        {2001, QStringLiteral("Alternatives Ziel")},
        {2009, QString()},
        {2015, QStringLiteral(u"Läuft nie ab")},
        {2040, QStringLiteral("Dateisystem-Aktion festlegen")},
        {3019, QStringLiteral(R"(\\server\share\verzeichnis\)")},
        {3120, QStringLiteral("lokal+im Sync-Folder verändert (aber gleich)")},
        {3202, QStringLiteral("wird nicht synchonisiert")},
        {3206, QStringLiteral("copy old index to .")},
        {3258,
         QStringLiteral(
             u"Sie können nun eine neue Konfiguration anlegen (Schaltfläche \"Neu...\") oder eine bestehende "
             u"Konfiguration öffnen (Schaltfläche \"Öffnen...\").\\n\\nAm Schnellsten öffnen Sie Einträge in "
             u"der Übersichts-Liste durch einen Doppelklick.")},
        {3304, QStringLiteral("copy 1->2")},
        {3385, QString()},
        {4004, QString()},
        {4041, QStringLiteral("unknown command")},
        {4050, QStringLiteral("Verbindung abgebrochen - versuche Wiederaufbau")},
        {4061, QStringLiteral("PPP-Verbindung fehlgeschlagen")},
        {9019, QStringLiteral("existiert nicht: ")},
        {9053, QStringLiteral("Weiter")},
        {9054, QString()},
        {0, QString()},
        {-1, QString()},
        {32767, QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Translate::DefaultText(c.number), c.text) << c.number;
}

TEST(Translate, TableHoldsExactlyTheListedNumbers)
{
    const QString listed =
        QStringLiteral("1192, 2001-2008, 2010-2015, 2017-2018, 2020-2033, 2035-2040, 3001, 3004-3016, 3019-3020, 3023, "
                       "3026-3046, 3048-3082, 3084-3087, 3090-3115, 3117-3149, 3151-3153, 3155, 3157-3178, 3180-3186, "
                       "3188-3221, 3223-3252, 3254-3255, 3257-3272, 3279-3280, 3282-3322, 3327-3329, 3331, 3333-3384, "
                       "3386-3393, 4001-4003, 4005, 4012-4025, 4028, 4030-4059, 4061, 4070-4076, 9001, 9013-9014, "
                       "9016-9020, 9040-9041, "
                       "9043, 9050, 9053");
    QSet<int> expected;
    // "2001-2008" gives the bounds 2001 and 2008. A single number such as "1192" is first and last
    // part at once, so the inner loop runs once.
    for (const QString& part : listed.split(QStringLiteral(", "))) {
        const QStringList bounds = part.split(QLatin1Char('-'));
        for (int n = bounds.first().toInt(); n <= bounds.last().toInt(); ++n)
            expected.insert(n);
    }
    QSet<int> present;
    // The counter is an int on purpose: a qint16 can never exceed 32767, so the loop would not
    // end. Going through the whole range also finds texts at numbers that nobody listed.
    for (int n = -32768; n <= 32767; ++n) {
        if (!Translate::DefaultText(static_cast<qint16>(n)).isEmpty())
            present.insert(n);
    }
    EXPECT_EQ(present, expected);
}

namespace {

class StdResTest : public ::testing::Test
{
protected:
    void SetUp() override { StdRes::SetLanguageFolder(dir.path()); }
    // Language, folder and log are shared by the whole process, so they are reset here before dir
    // disappears; otherwise the next test would start with this one's language.
    void TearDown() override
    {
        StdRes::LoadLanguage(QString());
        StdRes::SetLanguageFolder(QString());
        StdLog::OpenLog(QString(), 0);
    }

    // Takes raw bytes, so that a test can write single-byte umlauts or deliberate damage.
    void writeLanguageFile(const QByteArray& bytes) { dir.write("sync.lng", bytes); }

    TempDir dir;
};

} // namespace

TEST_F(StdResTest, GermanWithoutLanguageFile)
{
    ScriptedPrompter noMessages;
    // The empty name and "deutsch" both select the built-in table, which needs no file and must
    // not raise a message.
    for (const QString& name : {QString(), QStringLiteral("deutsch")}) {
        StdRes::LoadLanguage(name);
        EXPECT_FALSE(StdRes::TranslationOn());
        EXPECT_EQ(StdRes::CurrentLanguage(), QStringLiteral("deutsch"));
        EXPECT_EQ(StdRes::LanguageList(), QStringLiteral("deutsch"));
        EXPECT_EQ(StdRes::GetText(4041), QStringLiteral("unknown command"));
        EXPECT_EQ(StdRes::GetText(1001), QString());
    }
}

TEST_F(StdResTest, LoadsOnlyTheChosenSection)
{
    // The literal is split after \xe7 because the following "a" is a hex digit and would be read
    // as part of the escape.
    writeLanguageFile("[deutsch]\r\n3100=Jetzt los\r\n"
                      "[english]\r\n3100=Synchronize now\r\n3101 =blank before\r\n1192=Ok=fine\r\nnoequals\r\n\r\n"
                      "[fran\xe7"
                      "ais]\r\n3100=Synchroniser\r\n");
    ScriptedPrompter noMessages;
    StdRes::LoadLanguage(QStringLiteral("english"));
    EXPECT_TRUE(StdRes::TranslationOn());
    EXPECT_EQ(StdRes::CurrentLanguage(), QStringLiteral("english"));
    EXPECT_EQ(StdRes::LanguageList(), QStringLiteral(u"deutsch,english,français"));
    EXPECT_EQ(StdRes::GetText(3100), QStringLiteral("Synchronize now"));
    EXPECT_EQ(StdRes::GetText(3101), QStringLiteral("???")); // its key ends in a blank
    // Only the first equals sign separates number and text, so the rest of the line may contain
    // more.
    EXPECT_EQ(StdRes::GetText(1192), QStringLiteral("Ok=fine"));
    EXPECT_EQ(StdRes::GetText(4041), QStringLiteral("???")); // German is not consulted
    EXPECT_EQ(StdRes::GetText(-5), QStringLiteral("???"));

    StdRes::LoadLanguage(QStringLiteral(u"français"));
    EXPECT_EQ(StdRes::GetText(3100), QStringLiteral("Synchroniser"));
    // Loading a section replaces the one before it completely; nothing of the English texts is
    // left.
    EXPECT_EQ(StdRes::GetText(3101), QStringLiteral("???"));

    StdRes::LoadLanguage(QString());
    EXPECT_FALSE(StdRes::TranslationOn());
    // The file's own [deutsch] section says "Jetzt los" but is not used: German comes from the
    // built-in table. In the list the name appears just once, at the front.
    EXPECT_EQ(StdRes::GetText(3100), QStringLiteral("Jetzt Synchronisieren"));
    EXPECT_EQ(StdRes::LanguageList(), QStringLiteral(u"deutsch,english,français"));
}

TEST_F(StdResTest, UnknownOrEmptyLanguageFallsBackToGermanWithMessage)
{
    writeLanguageFile("[english]\r\n3100=Synchronize now\r\n[empty]\r\n\r\n[english]\r\n");
    // Section names are compared with case, so "English" does not find [english]. A section
    // without texts counts as undefined, just like a missing one.
    for (const QString& language : {QStringLiteral("English"), QStringLiteral("empty"), QStringLiteral("none")}) {
        ScriptedPrompter prompter;
        // The answer has to be queued first, because LoadLanguage shows its message before it
        // returns.
        prompter.answer(Prompter::Answer::Ok);
        StdRes::LoadLanguage(language);
        ASSERT_EQ(prompter.messages.size(), 1);
        EXPECT_EQ(prompter.messages[0].text, "Sprache '" + language + "' nicht definiert");
        EXPECT_EQ(prompter.messages[0].title, QStringLiteral("Sprache"));
        EXPECT_EQ(prompter.messages[0].icon, Prompter::Icon::Exclamation);
        EXPECT_EQ(prompter.messages[0].buttons, Prompter::Buttons::Ok);
        EXPECT_FALSE(StdRes::TranslationOn()) << language.toStdString();
        EXPECT_EQ(StdRes::CurrentLanguage(), QStringLiteral("deutsch"));
        // The list gives the sections in file order and does not merge repeated names, so english
        // appears twice, even when loading failed.
        EXPECT_EQ(StdRes::LanguageList(), QStringLiteral("deutsch,english,empty,english"));
        EXPECT_EQ(StdRes::GetText(3100), QStringLiteral("Jetzt Synchronisieren"));
    }
}

TEST_F(StdResTest, SectionLinesMustBeExact)
{
    // Blanks around the brackets make a text line, which belongs to the section before it.
    writeLanguageFile("[english]\r\n [other]\r\n[other] \r\n2001=Alternative target\r\n");
    StdRes::LoadLanguage(QStringLiteral("english"));
    EXPECT_EQ(StdRes::LanguageList(), QStringLiteral("deutsch,english"));
    EXPECT_EQ(StdRes::GetText(2001), QStringLiteral("Alternative target"));
}

TEST_F(StdResTest, DuplicateNumberKeepsTheFirstText)
{
    writeLanguageFile("[english]\r\n2007=Cancel\r\n2007=Abort\r\n");
    StdRes::LoadLanguage(QStringLiteral("english"));
    EXPECT_EQ(StdRes::GetText(2007), QStringLiteral("Cancel"));
}

TEST_F(StdResTest, DamagedLanguageFileIsReportedAndGermanStays)
{
    // The zero bytes are appended as a separate array because a string literal would be cut at the
    // first of them.
    writeLanguageFile(QByteArray("[english]\r\n3100=x") + QByteArray(3, '\0') + "\x01\x02");
    // Has to be open before the language is loaded, since the damage is logged during loading.
    StdLog::OpenLog(dir.file("run.log"), 0);
    ScriptedPrompter prompter;
    prompter.answer(Prompter::Answer::Ok);
    StdRes::LoadLanguage(QStringLiteral("english"));
    EXPECT_EQ(prompter.messages.size(), 1);
    EXPECT_FALSE(StdRes::TranslationOn());
    // The line for 3100 stands before the damage, yet its text is not used: a damaged file is
    // rejected as a whole.
    EXPECT_EQ(StdRes::GetText(3100), QStringLiteral("Jetzt Synchronisieren"));
    EXPECT_TRUE(dir.read("run.log").contains("language file is damaged"));
}

TEST(StdRes, TranslateLiteralPassesTextThrough)
{
    EXPECT_EQ(StdRes::TranslateLiteral(QStringLiteral("mail sent to")), QStringLiteral("mail sent to"));
}
