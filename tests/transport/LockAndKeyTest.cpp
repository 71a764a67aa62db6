/*
 * Drives vuskConnection directly, without an engine. The lock tests call FolderLock and
 * FolderUnlock on a temporary folder and read index.dat.lock back from disk; a second connection
 * or a file written by hand plays the other computer. The key tests script the dialog through
 * ScriptedSyncDialogs or hand the key to Connect, may set TmpKeyTest as the value to match, and
 * then call SetKey. Its outcome stays in TmpKey: sixteen characters after success, "-" after a
 * refusal.
 */
#include "core/ScriptedSyncDialogs.h"
#include "support/TempDir.h"

#include "base/StdParameter.h"

#include "transport/vuskConnection.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

TEST(ConnectionLock, SecondComputerFindsTheLock)
{
    TempDir dir;
    // Nothing creates this folder beforehand, so Connect or FolderLock has to; the blank and the ä
    // check that the path reaches the disk unchanged.
    const QString folder = dir.path() + QStringLiteral("/exchange folder ä/");
    vuskConnection computerA;
    vuskConnection computerB;
    ASSERT_TRUE(computerA.Connect(folder, QString()));
    ASSERT_TRUE(computerB.Connect(folder, QString()));

    EXPECT_TRUE(computerA.FolderLock(folder));
    EXPECT_EQ(computerA.LastError, QString());
    const QByteArray lock = dir.read(QStringLiteral("exchange folder ä/index.dat.lock"));
    // Since when and by whom: the date and time, then this computer and process, then the moment in UTC.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d \\(.+, \\d+\\) "
                                                  "\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$"))
                    .match(QString::fromLatin1(lock))
                    .hasMatch())
        << lock.constData();

    EXPECT_FALSE(computerB.FolderLock(folder));
    EXPECT_EQ(computerB.LastError, QStringLiteral("Verzeichnis gesperrt seit ") + QString::fromLatin1(lock));
    // The lock's owner still holds it: a run that could not remove it goes on under it next time.
    EXPECT_TRUE(computerA.FolderLock(folder));

    // Only the owner's unlock removes it.
    computerB.FolderUnlock(folder);
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("index.dat.lock")));
    computerA.FolderUnlock(folder);
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("index.dat.lock")));
    // The same object that was refused above now gets the lock, so a refusal leaves nothing behind
    // that blocks a later try.
    EXPECT_TRUE(computerB.FolderLock(folder));
}

// An empty lock file names no owner and counts as free. FolderLock has to write its own content
// into it, otherwise the unlock at the end could not tell the lock as its own.
TEST(ConnectionLock, EmptyLockLeftByACrashIsTakenOver)
{
    TempDir dir;
    const QString folder = dir.path() + QStringLiteral("/x/");
    dir.write(QStringLiteral("x/index.dat.lock"), QByteArray());
    vuskConnection computer;
    ASSERT_TRUE(computer.Connect(folder, QString()));
    EXPECT_TRUE(computer.FolderLock(folder)) << computer.LastError.toStdString();
    EXPECT_FALSE(dir.read(QStringLiteral("x/index.dat.lock")).isEmpty());
    computer.FolderUnlock(folder);
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("index.dat.lock")));
}

// Having locked earlier is not enough for FolderUnlock to delete the file: it goes by what the
// file holds now, or it would take away the lock of the run that came after.
TEST(ConnectionLock, ForeignLockThatReplacedOursStays)
{
    TempDir dir;
    const QString folder = dir.path() + QStringLiteral("/");
    vuskConnection connection;
    ASSERT_TRUE(connection.FolderLock(folder));
    // Someone removed our lock and took the folder.
    dir.write(QStringLiteral("index.dat.lock"), "01.01.2000 00:00:00");
    connection.FolderUnlock(folder);
    EXPECT_EQ(dir.read(QStringLiteral("index.dat.lock")), QByteArray("01.01.2000 00:00:00"));
}

TEST(ConnectionLock, LockThatCannotBeWrittenFails)
{
    TempDir dir;
    // A plain file stands where the path needs a directory, so the lock cannot be created whatever
    // rights the test runs with.
    dir.write(QStringLiteral("blocker"), "a file where the folder should be");
    vuskConnection connection;
    EXPECT_FALSE(connection.FolderLock(dir.file(QStringLiteral("blocker/"))));
    EXPECT_NE(connection.LastError, QString());
}

TEST(ConnectionLock, WebLocationsHaveNoLock)
{
    vuskConnection connection;
    // Port 9 of this machine normally has no server, so a lock that depended on a request would be
    // expected to fail here.
    for (const char* folder : {"http://127.0.0.1:9/s.php?", "https://127.0.0.1:9/dav/"}) {
        SCOPED_TRACE(folder);
        EXPECT_TRUE(connection.FolderLock(QString::fromLatin1(folder)));
        EXPECT_EQ(connection.LastError, QString());
        connection.FolderUnlock(QString::fromLatin1(folder));
        EXPECT_EQ(connection.LastError, QString());
    }
}

namespace {

QString sixteen(const char* key)
{
    // The length counts characters, not UTF-8 bytes: "Schlüssel mit ß" has 15 and gets one blank,
    // though it takes 17 bytes. The last argument cuts longer keys, which leftJustified would
    // otherwise leave whole.
    return QString::fromUtf8(key).leftJustified(16, QLatin1Char(' '), true);
}

} // namespace

// Trimming comes before padding: "  geheim  " shrinks to 6 characters and then gets 10 blanks at
// its end. The 20 digits lose their last four.
TEST(ConnectionKey, TypedKeyIsTrimmedAndMadeSixteenCharacters)
{
    const struct
    {
        const char* typed;
        const char* key;
    } cases[] = {
        {"  geheim  ", "geheim          "},
        {"12345678901234567890", "1234567890123456"},
        {"Schlüssel mit ß", "Schlüssel mit ß "},
        {"exactly16chars!!", "exactly16chars!!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        ScriptedSyncDialogs dialogs;
        dialogs.answerKey = [&](SyncKeyFields& fields) {
            fields.T_Key = QString::fromUtf8(c.typed);
            // A Tag of "*" means the dialog was confirmed; an empty one means it was cancelled.
            fields.Tag = QStringLiteral("*");
        };
        vuskConnection connection;
        EXPECT_TRUE(connection.SetKey());
        EXPECT_EQ(connection.TmpKey, QString::fromUtf8(c.key));
        // Asked once while the object lives.
        EXPECT_TRUE(connection.SetKey());
        EXPECT_EQ(dialogs.shownKeys.size(), 1);
        // The fields as the dialog received them: an empty box, and Label2 hidden because no key
        // has been refused yet.
        EXPECT_EQ(dialogs.shownKeys[0].T_Key, QString());
        EXPECT_FALSE(dialogs.shownKeys[0].Label2Visible);
    }
}

// Confirming a blank box counts as cancelling: trimming leaves nothing, and nothing must not
// become a key of sixteen blanks.
TEST(ConnectionKey, CancelledOrBlankKeyLeavesNoKey)
{
    for (const char* typed : {"", "     "}) {
        SCOPED_TRACE(typed);
        for (const bool ok : {false, true}) {
            ScriptedSyncDialogs dialogs;
            dialogs.answerKey = [&](SyncKeyFields& fields) {
                fields.T_Key = QString::fromLatin1(typed);
                fields.Tag = ok ? QStringLiteral("*") : QString();
            };
            vuskConnection connection;
            EXPECT_FALSE(connection.SetKey());
            EXPECT_EQ(connection.TmpKey, QStringLiteral("-"));
            EXPECT_FALSE(connection.SetKey());
            EXPECT_EQ(dialogs.shownKeys.size(), 1) << "a refused key is not asked again";
        }
    }
}

TEST(ConnectionKey, WrongKeyKeepsTheDialogUp)
{
    ScriptedSyncDialogs dialogs;
    // Each showing uses up one answer, so SetKey has to stop at the match; a fourth showing would
    // call takeFirst on an empty list.
    QStringList typed = {QStringLiteral("falsch"), QStringLiteral("auch falsch"), QStringLiteral(" richtig ")};
    dialogs.answerKey = [&](SyncKeyFields& fields) {
        fields.T_Key = typed.takeFirst();
        fields.Tag = QStringLiteral("*");
    };
    vuskConnection connection;
    // The check value belongs to the trimmed and padded key, so " richtig " matches only if SetKey
    // brings it into that form before comparing.
    connection.TmpKeyTest = vuskConnection::KeyCheckValue(sixteen("richtig"));
    EXPECT_TRUE(connection.SetKey());
    EXPECT_EQ(connection.TmpKey, sixteen("richtig"));
    ASSERT_EQ(dialogs.shownKeys.size(), 3);
    EXPECT_FALSE(dialogs.shownKeys[0].Label2Visible);
    EXPECT_TRUE(dialogs.shownKeys[1].Label2Visible);
    EXPECT_EQ(dialogs.shownKeys[1].T_Key, QStringLiteral("falsch")); // the box keeps what was typed
    EXPECT_EQ(dialogs.shownKeys[2].T_Key, QStringLiteral("auch falsch"));
}

TEST(ConnectionKey, KeyOfTheConfigurationIsTestedWithoutDialog)
{
    TempDir dir;
    ScriptedSyncDialogs dialogs; // any dialog fails the test

    vuskConnection right;
    ASSERT_TRUE(right.Connect(dir.path() + QStringLiteral("/"), QStringLiteral(" key ")));
    right.TmpKeyTest = vuskConnection::KeyCheckValue(sixteen(" key "));
    EXPECT_TRUE(right.SetKey());
    EXPECT_EQ(right.TmpKey, sixteen(" key ")); // not trimmed

    // A configured key that fails the test is refused at once, with no dialog to correct it, and
    // the refusal holds for the second call.
    vuskConnection wrong;
    ASSERT_TRUE(wrong.Connect(dir.path() + QStringLiteral("/"), QStringLiteral("other")));
    wrong.TmpKeyTest = right.TmpKeyTest;
    EXPECT_FALSE(wrong.SetKey());
    EXPECT_EQ(wrong.TmpKey, QStringLiteral("-"));
    EXPECT_FALSE(wrong.SetKey());

    // TmpKeyTest is not set here, so there is nothing to compare with and the key is accepted as
    // it is, padded to sixteen.
    vuskConnection untested;
    ASSERT_TRUE(untested.Connect(dir.path() + QStringLiteral("/"), QStringLiteral("anything")));
    EXPECT_TRUE(untested.SetKey());
    EXPECT_EQ(untested.TmpKey, sixteen("anything"));
    EXPECT_TRUE(dialogs.shownKeys.isEmpty());
}

// PKCS#7 adds a whole block to text that already fills its last one, so 8 bytes become 16, written
// as 32 hex digits.
TEST(ConnectionKey, KeyCheckValueIsUpperCaseHexOfOneBlock)
{
    const QString value = vuskConnection::KeyCheckValue(sixteen("geheim"));
    // Eight letters and PKCS#7 padding: two Blowfish blocks.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{32}$")).match(value).hasMatch()) << value.toStdString();
    // The value must repeat for the same key, since SetKey compares it with one made earlier.
    EXPECT_EQ(value, vuskConnection::KeyCheckValue(sixteen("geheim")));
    EXPECT_NE(value, vuskConnection::KeyCheckValue(sixteen("geheim2")));
}

TEST(ConnectionLock, NoLockSwitchLeavesTheFolderAlone)
{
    TempDir dir;
    const QString folder = dir.path() + QStringLiteral("/");
    dir.write(QStringLiteral("index.dat.lock"), "01.01.2000 00:00:00");
    // Parameters outlive the connection. The checks up to ClearParameters are EXPECTs, so a failed
    // one cannot leave the switch set for later tests.
    StdParameter::SetParameter(QStringLiteral("nolock"), QString());
    vuskConnection connection;
    EXPECT_TRUE(connection.FolderLock(folder));
    EXPECT_EQ(connection.LastError, QString());
    connection.FolderUnlock(folder);
    StdParameter::ClearParameters();
    EXPECT_EQ(dir.read(QStringLiteral("index.dat.lock")), QByteArray("01.01.2000 00:00:00"));

    // Without the switch the same lock is found.
    EXPECT_FALSE(connection.FolderLock(folder));
    // The connection was made under the switch and still finds the lock, so FolderLock looks at
    // the switch on each call.
    EXPECT_EQ(connection.LastError, QStringLiteral("Verzeichnis gesperrt seit 01.01.2000 00:00:00"));
}
