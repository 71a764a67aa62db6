// The real program without a display, started as a user types it: every switch that could not do what it
// was asked says so on stderr and ends with status 1, and nothing waits for a person who is not there.
#include "AppFixture.h"

namespace {

bool exchangeWasUsed(const QString& exchange)
{
    return QFileInfo::exists(exchange + QStringLiteral("index.dat"));
}

// The computer of one case, on an exchange folder of its own: a document, a second configuration (a
// document folder on the same exchange folder) and an encrypted copy of the document.
struct CaseComputer
{
    CaseComputer(const TempDir& root, int n)
        : exchange(made(root.file(QStringLiteral("exchange%1/").arg(n))))
        , computer(root, QStringLiteral("c%1").arg(n), exchange)
        , folder(computer.folder + QStringLiteral("Ablage.sync"))
        , file(computer.docs + QStringLiteral("/Brief.txt"))
    {
        computer.write(QStringLiteral("Brief.txt"), "Liebe Grüße");
        writeFileAt(folder,
                    TextFile::encode(QStringLiteral("Name=Ablage\r\nType=brannock\r\nSyncFolder=") + exchange +
                                     QStringLiteral("\r\n")));
        writeFileAt(file + QStringLiteral(".bf"), "verschlüsselt");
    }
    static QString made(const QString& folder)
    {
        QDir().mkpath(folder);
        return folder;
    }

    QString exchange;
    Computer computer;
    QString folder;
    QString file;
};

// The words of a case with the places of its computer put in for their names.
QStringList placed(const QStringList& words, const QList<std::pair<QString, QString>>& places)
{
    QStringList result;
    for (QString word : words) {
        for (const auto& [name, place] : places)
            word.replace(name, place);
        result << word;
    }
    return result;
}

} // namespace

TEST(SyncProgramSwitches, ASwitchThatDidNotDoItsWorkSaysWhyAndEndsWithStatusOne)
{
    TempDir root;
    struct Case
    {
        const char* what;
        // "CONFIG" stands for the computer's configuration, "FOLDER" for a document folder on the same
        // exchange folder, "FILE" for a document of the computer.
        QStringList args;
        int status;
        QString onStderr;
        bool runs;          // the exchange folder was used
        QString inLog = {}; // the configuration's log shows the command's work
    };
    const QList<Case> cases{
        {"an unknown command", {"CONFIG", "-cmd", "Foo", "-exit"}, 1, "Unbekannter Befehl:\n\nFoo", false},
        {"an unknown command before a run",
         {"CONFIG", "-cmd", "Foo;Jetzt Synchronisieren", "-exit"},
         1,
         "Unbekannter Befehl:\n\nFoo",
         true},
        {"the switch before the configuration", {"-sync", "CONFIG", "-exit"}, 0, "", true},
        {"a second configuration after the switch",
         {"CONFIG", "-sync", "andere.sync", "-exit"},
         1,
         "Diese Schalter nehmen keinen Wert: -sync „andere.sync“",
         false},
        {"no arguments", {}, 1, "Das Hauptfenster braucht einen Bildschirm", false},
        {"a run without a configuration", {"-sync"}, 1, "Keine Konfiguration geöffnet: „Jetzt Synchronisieren“", false},
        {"a run without a configuration, then exit",
         {"-sync", "-exit"},
         1,
         "Keine Konfiguration geöffnet: „Jetzt Synchronisieren“",
         false},
        {"expired backups without a configuration",
         {"-removeexpiredbackups", "-exit"},
         1,
         "Keine Konfiguration geöffnet: „-removeexpiredbackups“",
         false},
        {"a run without -exit ends all the same", {"CONFIG", "-sync"}, 0, "", true},
        {"restore with no file of a set ticked",
         {"CONFIG", "-restore", "-exit"},
         1,
         "sync: Keine Datei eines Backup-Satzes angehakt: „Restore“ wird nicht ausgeführt.",
         false},
        {"a whole set chosen restores through a menu",
         {"CONFIG", "-cmd", "*restore;Restore gesamt", "-exit"},
         1,
         "Ohne Bildschirm kann niemand im Menü wählen (Originalverzeichnis, Anderes Verzeichnis)",
         false},
        {"a command whose menu nobody sees",
         {"CONFIG", "-cmd", "Einstellungen", "-exit"},
         1,
         "Ohne Bildschirm kann niemand im Menü wählen (globale Optionen...",
         false},
        {"a refused menu before a run",
         {"CONFIG", "-cmd", "Einstellungen;Jetzt Synchronisieren", "-exit"},
         1,
         "im Menü",
         true},
        // Commands that work on rows of the list, with none selected (the window does not offer them then).
        {"download with no row selected",
         {"CONFIG", "-cmd", "Download", "-exit"},
         1,
         "sync: Keine Zeile ausgewählt: „Download“ wird nicht ausgeführt.",
         false},
        {"download with no row selected, then -exitok",
         {"CONFIG", "-cmd", "Download", "-exitok"},
         1,
         "Keine Zeile ausgewählt: „Download“",
         false},
        {"open with no row selected",
         {"FOLDER", "-cmd", "Öffnen", "-exit"},
         1,
         "Keine Zeile ausgewählt: „Öffnen“",
         false},
        {"edit with no row selected",
         {"FOLDER", "-cmd", "Bearbeiten", "-exit"},
         1,
         "Keine Zeile ausgewählt: „Bearbeiten“",
         false},
        {"keywords with no row selected",
         {"FOLDER", "-cmd", "Keywd", "-exit"},
         1,
         "Keine Zeile ausgewählt: „Keywd“",
         false},
        {"delete in a document folder with no row selected asks nothing",
         {"FOLDER", "-cmd", "Löschen", "-exit"},
         1,
         "sync: Keine Zeile ausgewählt: „Löschen“ wird nicht ausgeführt.",
         false},
        {"save with no record being edited runs nothing",
         {"CONFIG", "-cmd", "Speichern", "-exit"},
         1,
         "sync: Kein Eintrag in Bearbeitung: „Speichern“ wird nicht ausgeführt.",
         false},
        {"save with no record being edited adds no empty record",
         {"FOLDER", "-cmd", "Speichern", "-exit"},
         1,
         "Kein Eintrag in Bearbeitung: „Speichern“",
         false},
        {"an upload nobody can choose a file for",
         {"FOLDER", "-cmd", "Upload", "-exit"},
         1,
         "sync: Ohne Bildschirm kann niemand eine Datei wählen („Upload“): abgebrochen.",
         false},
        {"the files of a set with no set shown",
         {"CONFIG", "-cmd", "Restore einzelne Dateien", "-exit"},
         1,
         "sync: Kein Backup-Satz ausgewählt: „Restore einzelne Dateien“ wird nicht ausgeführt.",
         false},
        {"a whole set with no set shown",
         {"CONFIG", "-cmd", "Restore gesamt", "-exit"},
         1,
         "Kein Backup-Satz ausgewählt: „Restore gesamt“",
         false},
        {"versions with no file of the set ticked",
         {"CONFIG", "-cmd", "*restore;Restore einzelne Dateien;Liste der Versionen", "-exit"},
         1,
         "Keine Datei eines Backup-Satzes angehakt: „Liste der Versionen“",
         false},
        {"a version with none shown",
         {"CONFIG", "-cmd", "Auswahl", "-exit"},
         1,
         "Keine Version ausgewählt: „Auswahl“",
         false},
        {"a refused row command before a run",
         {"CONFIG", "-cmd", "Download;Jetzt Synchronisieren", "-exit"},
         1,
         "Keine Zeile ausgewählt: „Download“",
         true},
        {"the files of the set the backup views select",
         {"CONFIG", "-cmd", "Jetzt Synchronisieren;*restore;Restore einzelne Dateien", "-exit"},
         0,
         "",
         true,
         "(Restore, Liste einzelne Dateien)"},
        {"a command that opens a dialog, without -exit",
         {"CONFIG", "-cmd", "Eigenschaften"},
         1,
         "Ohne Bildschirm kann niemand das Fenster „Eigenschaften“ bedienen: abgebrochen.",
         false},
        {"a new configuration", {"-cmd", "Neu", "-exit"}, 1, "Ohne Bildschirm kann niemand das Fenster „", false},
        {"encrypt asks for a key",
         {"-encrypt", "FILE"},
         1,
         "Verschlüsseln: ohne Bildschirm kann niemand den Schlüssel",
         false},
        {"decrypt asks for a key",
         {"-decrypt", "FILE.bf"},
         1,
         "Entschlüsseln: ohne Bildschirm kann niemand den Schlüssel",
         false},
        {"the update window", {"-update", "EXCHANGE"}, 1, "Das Aktualisierungsfenster braucht einen Bildschirm", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CaseComputer one(root, ++n);
        const Computer& computer = one.computer;
        const QString& exchange = one.exchange;
        const QString& folder = one.folder;
        const QString& file = one.file;
        const QStringList args = placed(c.args,
                                        {{QStringLiteral("CONFIG"), computer.config},
                                         {QStringLiteral("FOLDER"), folder},
                                         {QStringLiteral("FILE"), file},
                                         {QStringLiteral("EXCHANGE"), exchange}});
        const ProgramRun run =
            runProgram(QStringLiteral(SYNC_PROGRAM), args + QStringList{"-ini", computer.ini}, computer.home);
        EXPECT_EQ(run.status, c.status) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(c.onStderr)) << run.err.toStdString();
        EXPECT_EQ(exchangeWasUsed(exchange), c.runs) << run.err.toStdString();
        EXPECT_TRUE(computer.log().contains(c.inLog)) << computer.log().toStdString();
        // A file nobody gave a key for stays as it was, and no half is left beside it.
        EXPECT_EQ(computer.read(QStringLiteral("Brief.txt")), QByteArray("Liebe Grüße"));
        EXPECT_EQ(QDir(computer.docs).entryList(QDir::Files | QDir::Hidden),
                  (QStringList{QStringLiteral("Brief.txt"), QStringLiteral("Brief.txt.bf")}));
    }
}

// A word the program does not understand, or a value of the wrong form, runs nothing: stderr names it, and
// the status is 1. The words are as a user mistypes them.
TEST(SyncProgramSwitches, AWrongWordIsNamedAndRunsNothing)
{
    TempDir root;
    struct Case
    {
        const char* what;
        QStringList args; // "CONFIG", "FOLDER", "FILE", "EXCHANGE" as above; "INI" the computer's settings,
                          // "DOCS" its documents
        int status;
        QString onStderr;
        bool runs;
    };
    const QList<Case> cases{
        {"a mistyped switch", {"CONFIG", "-snyc", "-exit", "-ini", "INI"}, 1, "Unbekannter Schalter: -snyc", false},
        {"two configurations",
         {"CONFIG", "FOLDER", "-sync", "-exit", "-ini", "INI"},
         1,
         "Mehr als eine Konfiguration auf der Befehlszeile: „",
         false},
        {"a variable the configuration lacks",
         {"CONFIG", "-var", "Foo=/tmp", "-sync", "-exit", "-ini", "INI"},
         1,
         "die Konfiguration hat keine Variable „Foo“",
         false},
        {"a variable without a folder",
         {"CONFIG", "-var", "kaputt", "-sync", "-exit", "-ini", "INI"},
         1,
         "-var „kaputt“: erwartet NAME=ORDNER",
         false},
        {"-ini without a file", {"CONFIG", "-sync", "-exit", "-ini"}, 1, "-ini braucht den Namen", false},
        {"-ini in a folder that is not there",
         {"CONFIG", "-sync", "-exit", "-ini", "/nicht/da/s.ini"},
         1,
         "-ini „/nicht/da/s.ini“: der Ordner /nicht/da existiert nicht",
         false},
        {"-cmd without commands", {"CONFIG", "-cmd", "", "-exit", "-ini", "INI"}, 1, "-cmd braucht Befehle", false},
        {"-log that is no number",
         {"-update", "EXCHANGE", "-silent", "-log", "abc", "-ini", "INI"},
         1,
         "-log „abc“: erwartet eine Zahl",
         false},
        {"-add of a file in no item",
         {"CONFIG", "-add", "/etc/hostname", "-sync", "-exit", "-ini", "INI"},
         1,
         "-add /etc/hostname: liegt in keinem Ordner der Konfiguration",
         false},
        {"-add without -sync", {"CONFIG", "-add", "FILE", "-exit", "-ini", "INI"}, 1, "-add braucht -sync", false},
        {"-add of a file that is not there",
         {"CONFIG", "-add", "FILE.fehlt", "-sync", "-exit", "-ini", "INI"},
         1,
         ".fehlt: nicht gefunden",
         false},
        {"-add of a file in an item runs it", {"CONFIG", "-add", "FILE", "-sync", "-exit", "-ini", "INI"}, 0, "", true},
        {"the configuration after a switch that takes no value runs",
         {"-nolock", "CONFIG", "-sync", "-exit", "-ini", "INI"},
         0,
         "",
         true},
        {"a second configuration after a switch that takes no value",
         {"CONFIG", "-admin", "FOLDER", "-sync", "-exit", "-ini", "INI"},
         1,
         "Diese Schalter nehmen keinen Wert: -admin „",
         false},
        // A blank after the colon: the word may be the settings file or a configuration.
        {"-ini: and a blank before the file",
         {"CONFIG", "-sync", "-exit", "-ini:", "INI"},
         1,
         "sync: -ini braucht den Namen einer Einstellungsdatei\nsync: Nichts ausgeführt",
         false},
        {"-var: and a blank before the pair",
         {"CONFIG", "-var:", "Docs=FOLDER", "-sync", "-exit", "-ini", "INI"},
         1,
         "-var braucht NAME=ORDNER",
         false},
        {"a switch whose own word holds a blank",
         {"CONFIG", "-cmd:Vorschau;Jetzt Synchronisieren", "-exit", "-ini", "INI"},
         1,
         "-cmd:Vorschau;Jetzt Synchronisieren: nach dem Wert „Vorschau;Jetzt“ bliebe „Synchronisieren“ unbeachtet",
         false},
        {"-var that does not begin with a pair",
         {"CONFIG", "-var", "=x,Docs=DOCS", "-sync", "-exit", "-ini", "INI"},
         1,
         "-var „=x,Docs=",
         false},
        {"-var of the configuration's variable runs",
         {"CONFIG", "-var", "Docs=DOCS", "-sync", "-exit", "-ini", "INI"},
         0,
         "",
         true},
        {"the configuration after a switch's colon", {"-exit:", "CONFIG", "-sync", "-ini", "INI"}, 0, "", true},
        {"an update whose -launch cannot start",
         {"-update", "EXCHANGE", "-silent", "-launch", "/nicht/da", "-ini", "INI"},
         1,
         "sync: -launch „/nicht/da“ kann nicht gestartet werden",
         false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CaseComputer one(root, ++n);
        const QStringList args = placed(c.args,
                                        {{QStringLiteral("CONFIG"), one.computer.config},
                                         {QStringLiteral("FOLDER"), one.folder},
                                         {QStringLiteral("FILE"), one.file},
                                         {QStringLiteral("EXCHANGE"), one.exchange},
                                         {QStringLiteral("INI"), one.computer.ini},
                                         {QStringLiteral("DOCS"), one.computer.docs}});
        const ProgramRun run = runProgram(QStringLiteral(SYNC_PROGRAM), args, one.computer.home);
        EXPECT_EQ(run.status, c.status) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(c.onStderr)) << run.err.toStdString();
        EXPECT_EQ(exchangeWasUsed(one.exchange), c.runs) << run.err.toStdString();
    }
}

// Removing expired backup sets from a folder another computer holds removes nothing, leaves that computer's
// lock in place and ends with status 1; once the folder is free the same line succeeds.
TEST(SyncProgramSwitches, ExpiredBackupsThatCouldNotBeRemovedEndWithStatusOne)
{
    TempDir root;
    const QString exchange = root.file(QStringLiteral("exchange/"));
    QDir().mkpath(exchange);
    const Computer c(root, QStringLiteral("c"), exchange);
    c.write(QStringLiteral("Brief.txt"), "Liebe Grüße");
    ASSERT_EQ(runSync(c, {QStringLiteral("-sync"), QStringLiteral("-exit")}).status, 0);
    const QString lock = exchange + QStringLiteral("index.dat.lock");
    const QByteArray another = QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")).toUtf8();
    writeFileAt(lock, another);
    const QStringList expire{QStringLiteral("-removeexpiredbackups"), QStringLiteral("-exit")};

    const ProgramRun refused = runSync(c, expire);
    EXPECT_EQ(refused.status, 1) << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains(QStringLiteral("gesperrt"))) << refused.err.toStdString();
    QFile held(lock);
    ASSERT_TRUE(held.open(QIODevice::ReadOnly));
    EXPECT_EQ(held.readAll(), another);
    held.close();
    EXPECT_TRUE(QFileInfo::exists(exchange + QStringLiteral("Brief.txt")));

    ASSERT_TRUE(QFile::remove(lock));
    const ProgramRun free = runSync(c, expire);
    EXPECT_EQ(free.status, 0) << free.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(exchange + QStringLiteral("Brief.txt")));
    EXPECT_FALSE(QFileInfo::exists(lock));
}
