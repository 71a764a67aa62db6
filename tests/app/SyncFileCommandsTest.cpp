// The delete menu's questions and "Cross-Check" on an exchange configuration after a run against a real
// exchange folder.
#include "AppFixture.h"

#include "app/SyncControl.h"
#include "app/SyncForm.h"
#include "core/SyncDocument.h"
#include "support/ScriptedPrompter.h"

#include <QAction>
#include <QTest>

namespace {

struct Office
{
    AppWorld world;
    QString exchange = world.root.file(QStringLiteral("exchange")) + QLatin1Char('/');
    std::unique_ptr<Computer> a;
    SyncForm form;
    SyncControl& control = *form.SyncControl1;

    Office()
    {
        QDir().mkpath(exchange);
        a = std::make_unique<Computer>(world.root, QStringLiteral("a"), exchange);
        a->write(QStringLiteral("eins.txt"), "1");
        a->write(QStringLiteral("zwei.txt"), "2");
        AppWorld::commandLine({a->config});
        EXPECT_FALSE(form.FormLoad().has_value());
        control.DoCommand(QStringLiteral("Jetzt Synchronisieren"));
        EXPECT_EQ(control.ResultType, 0) << control.ResultText.toStdString();
    }
    void put(const QString& name, const QByteArray& bytes) const
    {
        QFile out(exchange + name);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    QStringList exchangeFiles() const { return QDir(exchange).entryList(QDir::Files, QDir::Name); }
    QByteArray configText() const
    {
        QFile in(a->config);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }
};

} // namespace

TEST(SyncFileCommands, EveryDeleteAsksAndNoChangesNothing)
{
    Office office;
    struct Row
    {
        const char* entry;
        const char* question;
    };
    const Row rows[] = {
        {"menu_del_sync", "Datei(en) jetzt im Pellvar-Verzeichnis löschen?"},
        {"menu_del_local", "Datei(en) jetzt lokal löschen?"},
        {"menu_del_all", "Alle Dateien in der Sync-Liste jetzt löschen?"},
        {"menu_del_syncall", "Alle Dateien im Pellvar-Verzeichnis jetzt löschen?"},
        {"menu_del_allall", "Alle Dateien im Sync-Verzeichnis jetzt löschen und aus der Sync-Liste entfernen?"},
    };
    const QStringList exchangeBefore = office.exchangeFiles();
    const QByteArray configBefore = office.configText();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.entry);
        ScriptedPrompter prompter;
        prompter.answer(Prompter::Answer::No);
        office.control.MenuEntry(QString::fromLatin1(row.entry))->trigger();
        ASSERT_EQ(prompter.messages.size(), 1);
        EXPECT_EQ(prompter.messages.first().text, QString::fromUtf8(row.question));
        EXPECT_EQ(prompter.messages.first().title, QStringLiteral("Löschen"));
        EXPECT_EQ(office.exchangeFiles(), exchangeBefore);
        EXPECT_EQ(office.configText(), configBefore);
        EXPECT_EQ(office.a->read(QStringLiteral("eins.txt")), QByteArray("1"));
    }

    // "alle Dateien aus Sync-Liste entfernen": the configuration loses its items, no file goes.
    ScriptedPrompter prompter;
    prompter.answer(Prompter::Answer::Yes);
    office.control.MenuEntry(QStringLiteral("menu_del_all"))->trigger();
    EXPECT_FALSE(office.configText().contains("Path="));
    EXPECT_EQ(office.exchangeFiles(), exchangeBefore);
    EXPECT_EQ(office.a->read(QStringLiteral("eins.txt")), QByteArray("1"));
}

TEST(SyncFileCommands, CrossCheckDeletesOnlyWhatNoRecordNamesExactly)
{
    Office office;
    ASSERT_TRUE(office.exchangeFiles().contains(QStringLiteral("eins.txt")));
    // A stray file, and a file whose name differs from an indexed one only in case.
    office.put(QStringLiteral("waise.txt"), "weg");
    office.put(QStringLiteral("Eins.txt"), "anders");

    ScriptedPrompter prompter;
    prompter.answer(Prompter::Answer::Yes);
    office.control.MenuEntry(QStringLiteral("menu_crosscheck"))->trigger();
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_EQ(prompter.messages.first().text, QStringLiteral("Nicht indizierte Dateien löschen?"));
    EXPECT_EQ(prompter.messages.first().title, QStringLiteral("CrossCheck"));

    const QStringList left = office.exchangeFiles();
    EXPECT_TRUE(left.contains(QStringLiteral("eins.txt"))) << left.join(u' ').toStdString();
    EXPECT_TRUE(left.contains(QStringLiteral("zwei.txt")));
    EXPECT_FALSE(left.contains(QStringLiteral("Eins.txt")));
    EXPECT_FALSE(left.contains(QStringLiteral("waise.txt")));
    EXPECT_FALSE(left.filter(QStringLiteral(".lock")).size() > 0) << "the lock stayed";
    QFile data(office.exchange + QStringLiteral("eins.txt"));
    ASSERT_TRUE(data.open(QIODevice::ReadOnly));
    EXPECT_EQ(data.readAll(), QByteArray("1"));

    // A folder without strays lists its findings and asks nothing.
    ScriptedPrompter quiet;
    office.control.MenuEntry(QStringLiteral("menu_crosscheck"))->trigger();
    EXPECT_TRUE(quiet.messages.isEmpty());
    EXPECT_GT(office.control.vuskSheet1->Count(), 0);
}
