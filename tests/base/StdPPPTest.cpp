/*
 * Dial-up entries are listed, dialled and hung up here through a scripted replacement for the
 * nmcli program, so no real network is touched. FakeClient points NetworkManager at a shell script
 * that logs its arguments and answers from text files; the tests then check both the results and
 * the logged command lines. Messages to the user go to a ScriptedPrompter, whose answers are
 * queued before the call that needs them. The program path is shared state, so each test puts the
 * former one back.
 */
#include "base/StdPPP.h"
#include "platform/NetworkManager.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDir.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// NetworkManager does not run where the tests run: a stand-in client answers from files and records
// its calls, one argument list per line.
class FakeClient
{
public:
    FakeClient()
    {
        // The terse output separates fields by colons, so a colon within a name arrives escaped
        // with a backslash. "Firma\: VPN" checks that the split respects this and that the name
        // comes back without the backslash.
        dir_.write(QStringLiteral("all.txt"), "Kabel:802-3-ethernet\nMobil:gsm\nFirma\\: VPN:vpn\nDSL:pppoe\n");
        dir_.write(QStringLiteral("active.txt"), "Kabel:802-3-ethernet\nDSL:pppoe\nMobil:gsm\n");
        // The script finds its data files through its own path and compares the whole argument
        // line, so changing an option or its order in the calling code ends in the last case with
        // exit code 4. DSL has no "up" case, which makes it the entry whose dialling fails.
        const QString script = dir_.write(QStringLiteral("nmcli"),
                                          "#!/bin/sh\n"
                                          "dir=$(dirname \"$0\")\n"
                                          "echo \"$*\" >> \"$dir/calls.log\"\n"
                                          "case \"$*\" in\n"
                                          "'--terse --fields NAME,TYPE connection show') cat \"$dir/all.txt\";;\n"
                                          "'--terse --fields NAME,TYPE connection show --active') cat "
                                          "\"$dir/active.txt\";;\n"
                                          "'--wait 90 connection up id Mobil'|'--wait 90 connection up id Firma: VPN') "
                                          "exit 0;;\n"
                                          "'--wait 0 connection down id '*) exit 0;;\n"
                                          "*) exit 4;;\n"
                                          "esac\n");
        // Without the execute permission the script could not be started as a program.
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The old path must be read before the new one is set, or the destructor would restore the
        // script itself.
        before_ = NetworkManager::program();
        NetworkManager::setProgram(script);
    }
    ~FakeClient() { NetworkManager::setProgram(before_); }

    QStringList calls() const
    {
        // Each echo ends with a line feed; without skipping empty parts, last() would give an
        // empty string instead of the last call.
        return QString::fromUtf8(dir_.read(QStringLiteral("calls.log"))).split(u'\n', Qt::SkipEmptyParts);
    }

private:
    TempDir dir_;
    QString before_;
};

} // namespace

TEST(StdPPP, ListEntriesGivesTheDialUpEntriesEachWithALineFeed)
{
    FakeClient client;
    // The wired profile "Kabel" is filtered out by its type; the gsm, vpn and pppoe profiles stay
    // in the client's order.
    EXPECT_EQ(StdPPP::ListEntries(), QStringLiteral("Mobil\nFirma: VPN\nDSL\n"));
}

TEST(StdPPP, DialBringsAnEntryUpAndReportsFailure)
{
    FakeClient client;
    ScriptedPrompter prompter;
    EXPECT_TRUE(StdPPP::Dial(QStringLiteral("Firma: VPN")));
    EXPECT_TRUE(client.calls().contains(QStringLiteral("--wait 90 connection up id Firma: VPN")));
    // The list comes from active.txt, which the dial before does not change: "Kabel" is dropped
    // and the other two keep their order.
    EXPECT_EQ(StdPPP::Connections(), QStringList({QStringLiteral("DSL"), QStringLiteral("Mobil")}));

    // A failing dial: false without a message.
    EXPECT_FALSE(StdPPP::Dial(QStringLiteral("DSL")));
    EXPECT_TRUE(prompter.messages.isEmpty());

    // Not an entry (unknown, or a wired profile): "PPP-Fehler" and nothing dialled.
    prompter.answer(Prompter::Answer::Ok).answer(Prompter::Answer::Ok);
    EXPECT_FALSE(StdPPP::Dial(QStringLiteral("Nirgendwo")));
    EXPECT_FALSE(StdPPP::Dial(QStringLiteral("Kabel")));
    // ASSERT ends the test here if there are fewer messages, because the next lines index into the
    // list.
    ASSERT_EQ(prompter.messages.size(), 2);
    EXPECT_EQ(prompter.messages[0].text, QStringLiteral("PPP-Fehler"));
    EXPECT_EQ(prompter.messages[0].buttons, Prompter::Buttons::Ok);
    for (const QString& call : client.calls())
        EXPECT_FALSE(call.contains(QStringLiteral("up id Nirgendwo")) || call.contains(QStringLiteral("up id Kabel")));
}

TEST(StdPPP, HangUpEndsOnlyTheConnectionThisProgramDialled)
{
    FakeClient client;
    // DSL is up, but somebody else made it.
    StdPPP::HangUp();
    for (const QString& call : client.calls())
        EXPECT_FALSE(call.contains(QStringLiteral("connection down")));

    ASSERT_TRUE(StdPPP::Dial(QStringLiteral("Mobil")));
    StdPPP::HangUp();
    EXPECT_EQ(client.calls().last(), QStringLiteral("--wait 0 connection down id Mobil"));
    // The first hang-up has forgotten the connection, so a second one sends nothing and the log
    // keeps a single "down" call.
    StdPPP::HangUp();
    EXPECT_EQ(client.calls().filter(QStringLiteral("connection down")).size(), 1);
}

TEST(StdPPP, WithoutNetworkManagerThereAreNoEntriesAndDialFails)
{
    TempDir dir;
    const QString before = NetworkManager::program();
    // The directory is empty, so this path names a program that cannot be started.
    NetworkManager::setProgram(dir.file(QStringLiteral("nmcli")));
    ScriptedPrompter prompter;
    prompter.answer(Prompter::Answer::Ok);
    EXPECT_EQ(StdPPP::ListEntries(), QString());
    EXPECT_FALSE(StdPPP::Dial(QStringLiteral("Mobil")));
    // Listing stays silent; the single message comes from the dial, so one queued answer is
    // enough.
    EXPECT_EQ(prompter.messages.size(), 1);
    StdPPP::HangUp();
    EXPECT_EQ(StdPPP::ConnectionCount(), 0);
    NetworkManager::setProgram(before);
}
