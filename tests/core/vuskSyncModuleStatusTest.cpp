/*
 * Pins down the German texts, log words, default actions, access limits and list filters that
 * vuskSyncModule derives from the numeric status codes 0 to 16 and action codes 0 to 6. Most
 * expected values sit in tables indexed by the code itself, so inserting or reordering an entry
 * shifts the codes after it. The texts also depend on a shared switch between exchange and direct
 * mode. The text tests check exchange mode first, then flip the switch through a scope object that
 * turns it off again before the next test runs.
 */
#include "core/vuskSyncModule.h"
#include "core/vuskSync_Flags.h"

#include <gtest/gtest.h>

namespace {

// Keeps direct mode on until the end of the enclosing block, even if the test returns early. The
// destructor sets false rather than the former value, so an inner scope would also end direct mode
// for an outer one.
struct DirectSyncScope
{
    explicit DirectSyncScope(bool direct) { vuskSyncModule::SetDirectSyncSwitch(direct); }
    ~DirectSyncScope() { vuskSyncModule::SetDirectSyncSwitch(false); }
};

QString u(const char16_t* text)
{
    return QString::fromUtf16(text);
}

} // namespace

TEST(vuskSyncModuleStatus, StatusTextsInBothModes)
{
    const char16_t* exchange[] = {
        u"keine Aktion",
        u"nicht im Sync-Folder",
        u"nicht mehr im Sync-Folder",
        u"lokal+im Sync-Folder verändert",
        u"lokal ältere Datei",
        u"im Sync-Folder ältere Datei",
        u"nicht lokal vorhanden",
        u"nicht mehr lokal vorhanden",
        u"lokal verändert",
        u"im Sync-Folder verändert",
        u"verändert",
        u"sync",
        u"neue Datei",
        u"lokal+im Sync-Folder verändert (aber gleich)",
        u"nicht im Sync-Folder & nicht lokal vorhanden",
        u"nur im Sync-Folder",
        u"wird nicht synchonisiert",
    };
    // Same index as the table above, with Verz.2 in place of the local side and Verz.1 in place of
    // the Sync-Folder. Status 0 differs beyond that: it is empty here but "keine Aktion" in
    // exchange mode.
    const char16_t* direct[] = {
        u"",
        u"nicht im Verz.1",
        u"nicht mehr im Verz.1",
        u"im Verz.2+im Verz.1 verändert",
        u"im Verz.2 ältere Datei",
        u"im Verz.1 ältere Datei",
        u"nicht im Verz.2 vorhanden",
        u"nicht mehr im Verz.2 vorhanden",
        u"im Verz.2 verändert",
        u"im Verz.1 verändert",
        u"verändert",
        u"sync",
        u"neue Datei",
        u"im Verz.2+im Verz.1 verändert (aber gleich)",
        u"nicht im Verz.1 & nicht im Verz.2 vorhanden",
        u"nur im Verz.1",
        u"wird nicht synchonisiert",
    };
    for (qint16 s = 0; s <= 16; ++s)
        EXPECT_EQ(vuskSyncModule::StatusText(s), u(exchange[s])) << s;
    // A code outside the table gives an empty text. QString() also equals an empty string that is
    // not null, so this does not tell the two apart.
    EXPECT_EQ(vuskSyncModule::StatusText(17), QString());
    EXPECT_EQ(vuskSyncModule::StatusText(-1), QString());

    // Must stay below the exchange checks, because from here on the switch is on for the rest of
    // the test.
    DirectSyncScope scope(true);
    for (qint16 s = 0; s <= 16; ++s)
        EXPECT_EQ(vuskSyncModule::StatusText(s), u(direct[s])) << s;
    EXPECT_EQ(vuskSyncModule::StatusText(17), QString());
}

TEST(vuskSyncModuleStatus, ActionTextsAndLogWordsInBothModes)
{
    struct Row
    {
        const char16_t* exchange;
        const char16_t* direct;
        const char16_t* logExchange;
        const char16_t* logDirect;
    };
    // The row number is the action code. Actions 0, 5 and 6 neither copy nor delete a file and
    // have no log word in either mode.
    const Row rows[] = {
        {u"keine Aktion", u"keine Aktion", u"", u""},
        {u"Datei in den Sync-Folder laden", u"Datei von Verz.2 nach Verz.1 kopieren", u"upload", u"copy 2->1"},
        {u"Datei aus dem Sync-Folder laden", u"Datei von Verz.1 nach Verz.2 kopieren", u"download", u"copy 1->2"},
        {u"Datei lokal löschen", u"Datei in Verz.2 löschen", u"delete", u"delete 2"},
        {u"Datei im Sync-Folder löschen", u"Datei in Verz.1 löschen", u"deletesync", u"delete 1"},
        {u"Datei aktualisieren", u"Datei aktualisieren", u"", u""},
        {u"Datei aus Liste entfernen", u"Datei aus Liste entfernen", u"", u""},
    };
    for (qint16 a = 0; a <= 6; ++a) {
        EXPECT_EQ(vuskSyncModule::ActionText(a), u(rows[a].exchange)) << a;
        EXPECT_EQ(vuskSyncModule::ActionLogWord(a), u(rows[a].logExchange)) << a;
    }
    EXPECT_EQ(vuskSyncModule::ActionText(7), QString());
    EXPECT_EQ(vuskSyncModule::ActionLogWord(7), QString());

    DirectSyncScope scope(true);
    for (qint16 a = 0; a <= 6; ++a) {
        EXPECT_EQ(vuskSyncModule::ActionText(a), u(rows[a].direct)) << a;
        EXPECT_EQ(vuskSyncModule::ActionLogWord(a), u(rows[a].logDirect)) << a;
    }
}

TEST(vuskSyncModuleStatus, DefaultActionByStatusAndChoice)
{
    // Per status 0..12: the action for choice 1 and for choice 2 (choice 3 acts like 2).
    const qint16 expected[][2] = {
        {0, 0},
        {1, 3},
        {1, 3},
        {1, 2},
        {1, 2},
        {1, 2},
        {2, 4},
        {2, 4},
        {1, 2},
        {1, 2},
        {1, 2},
        {1, 2},
        {0, 0},
    };
    // For example status 6, "nicht lokal vorhanden": choice 1 gives action 2, the download, and
    // choice 2 gives action 4, deletion in the Sync-Folder. Choices below 1 give action 0.
    for (qint16 s = 0; s <= 12; ++s) {
        EXPECT_EQ(vuskSyncModule::DefaultAction(s, 1), expected[s][0]) << s;
        EXPECT_EQ(vuskSyncModule::DefaultAction(s, 2), expected[s][1]) << s;
        EXPECT_EQ(vuskSyncModule::DefaultAction(s, 3), expected[s][1]) << s;
        EXPECT_EQ(vuskSyncModule::DefaultAction(s, 0), 0) << s;
        EXPECT_EQ(vuskSyncModule::DefaultAction(s, -1), 0) << s;
    }
    EXPECT_EQ(vuskSyncModule::DefaultAction(16, 1), 0);
}

TEST(vuskSyncModuleStatus, AccessLimitsAllowActions)
{
    vuskSync_Flags plain, readonly, writeonly;
    readonly.readonly = true;
    writeonly.writeonly = true;
    // actions 0..6
    const bool readonlyAllows[] = {false, false, true, true, false, false, false};
    // Mirror image of the read-only row: that one permits changes to the local side (2 and 3),
    // this one changes to the Sync-Folder (1 and 4). Both refuse 0, 5 and 6, which plain flags
    // allow.
    const bool writeonlyAllows[] = {false, true, false, false, true, false, false};
    for (qint16 a = 0; a <= 6; ++a) {
        EXPECT_TRUE(vuskSyncModule::IsActionAllowed(plain, a)) << a;
        EXPECT_EQ(vuskSyncModule::IsActionAllowed(readonly, a), readonlyAllows[a]) << a;
        EXPECT_EQ(vuskSyncModule::IsActionAllowed(writeonly, a), writeonlyAllows[a]) << a;
    }
}

TEST(vuskSyncModuleStatus, ListFilters)
{
    struct Case
    {
        const char* filter;
        const char* statuses; // 0..16, "x" in the list
    };
    // The position in the string is the status, so the x at position 15 of "onlysync" stands for
    // "nur im Sync-Folder". "List" matches nothing because filter names are case-sensitive.
    const Case cases[] = {
        {"list", ".xxxxxxxxxxxxxx.x"},
        {"local", ".xxxxx..xx.x.x..."},
        {"isinsync", "...xxxxxxx.x.x.x."},
        {"onlysync", "...............x."},
        {"List", "................."},
        {"", "................."},
    };
    for (const Case& c : cases) {
        for (qint16 s = 0; s <= 16; ++s)
            EXPECT_EQ(vuskSyncModule::IsStatusInList(QString::fromLatin1(c.filter), s), c.statuses[s] == 'x')
                << c.filter << " " << s;
        EXPECT_FALSE(vuskSyncModule::IsStatusInList(QString::fromLatin1(c.filter), 17));
    }
}
