/*
 * Checks, table by table, how names are made and recognised: the name of a data file in the
 * exchange folder from a pattern, the extension of a file name, and the names of side files. The
 * functions under test get all they need as arguments, the current date included, so the tables
 * hold fixed results.
 */
#include "core/SideFiles.h"
#include "core/vuskSyncModule.h"
#include "core/vuskSync_Action.h"
#include "core/vuskSync_Flags.h"

#include <gtest/gtest.h>

TEST(vuskSyncModuleNames, DataFileNamesFromPatterns)
{
    struct Case
    {
        const char* pattern;
        const char* flags;
        // Appended only when the flags contain "encrypt". It need not start with a dot: "$" turns
        // ".txt" into ".txt$".
        const char* encryptExtension;
        // The full names and the results hold umlauts, so they are UTF-16; the other columns are
        // read as Latin-1.
        const char16_t* fullname;
        const char16_t* expected;
    };
    // With "zip" the file's extension gives way to ".zip", with "encrypt" the encryption ending
    // follows: Report.txt becomes {A1B2}.zip.bf. [SUBPATH] is the folder without drive or leading
    // separators, written with '/'. After a leading '$' the first folder is dropped too, so
    // $Docs/2024/Report.txt gives 2024/Report.txt. A web address has no subpath, loses its query
    // and gets ".html" when its last part has no extension.
    const Case cases[] = {
        {"[ID][EXT]", "zip encrypt", ".bf", u"C:\\Docs\\Report.txt", u"{A1B2}.zip.bf"},
        {"[ID][EXT]", "encrypt", ".bf", u"C:\\Docs\\Report.txt", u"{A1B2}.txt.bf"},
        {"[ID][EXT]", "zip", ".bf", u"C:\\Docs\\Report.txt", u"{A1B2}.zip"},
        {"[ID][EXT]", "", ".bf", u"C:\\Docs\\Report.txt", u"{A1B2}.txt"},
        {"[ID][EXT]", "encrypt", "$", u"C:\\Docs\\Report.txt", u"{A1B2}.txt$"},
        {"[FILE][EXT]", "zip", "$", u"C:\\Docs\\Report.txt", u"Report.zip"},
        {"[SUBPATH][FILE][EXT]", "", "$", u"C:\\Docs\\2024\\Report.final.txt", u"Docs/2024/Report.final.txt"},
        {"[SUBPATH][FILE][EXT]", "", "$", u"$Docs\\Report.txt", u"Report.txt"},
        {"[SUBPATH][FILE][EXT]", "", "$", u"\\\\server\\share\\Report.txt", u"server/share/Report.txt"},
        {"[SUBPATH][FILE][EXT]", "", "$", u"/home/anna/Docs/Bericht für Ä.txt", u"home/anna/Docs/Bericht für Ä.txt"},
        {"[SUBPATH][FILE][EXT]", "", "$", u"$Docs/2024/Report.txt", u"2024/Report.txt"},
        {"[SUBPATH][FILE][EXT]", "", "$", u"Report.txt", u"Report.txt"},
        {"[SUBPATH][FILE][EXT]", "", "$", u"http://example.com/info/page?id=3", u"page.html"},
        {"[FILE][EXT]", "", "$", u"https://example.com/info/", u".html"},
        {"[FILE][EXT]", "", "$", u"C:\\Docs\\README", u"README."},
        {"[FILE][EXT]", "", "$", u"C:\\Docs\\archive.tar.gz", u"archive.tar.gz"},
        {"[YYYY]/[MM]/[DD]/[ID][EXT]", "", "$", u"C:\\Docs\\Report.txt", u"2024/03/01/{A1B2}.txt"},
        {"[VERSION]/[ID][EXT]", "", "$", u"C:\\Docs\\Report.txt", u"00007/{A1B2}.txt"},
        {"[VERSION]\\[ID][EXT]", "", "$", u"C:\\Docs\\Report.txt", u"00007/{A1B2}.txt"},
        {"[DATE]_[FILEDATE]_[FILE][EXT]", "", "$", u"C:\\Docs\\Report.txt", u"2024_05_17_2024_03_02_Report.txt"},
        {"[ID]-[ID][EXT]", "", "$", u"C:\\Docs\\Report.txt", u"{A1B2}-{A1B2}.txt"},
        {"[id][Ext]", "", "$", u"C:\\Docs\\Report.txt", u"[id][Ext]"},
        // A replaced value holding a later token is replaced again.
        {"[FILE][EXT]", "", "$", u"C:\\Docs\\[DATE].txt", u"2024_05_17.txt"},
        {"", "zip encrypt", ".bf", u"C:\\Docs\\Report.txt", u""},
        // Without "[EXT]" the endings that make the transfer compress and encrypt are still there.
        {"[FILE]", "zip encrypt", ".bf", u"C:\\Docs\\Report.txt", u"Report.zip.bf"},
        {"[ID]", "encrypt", "$", u"C:\\Docs\\Report.txt", u"{A1B2}$"},
        {"[ID]", "zip", "$", u"C:\\Docs\\Report.txt", u"{A1B2}.zip"},
        {"[ID]", "", "$", u"C:\\Docs\\Report.txt", u"{A1B2}"},
        {"[EXT]-[ID]", "encrypt", ".bf", u"C:\\Docs\\Report.txt", u".txt.bf-{A1B2}.bf"},
    };
    vuskSync_Action decision;
    // Three dates meet here, all different so that a mix-up shows: [FILEDATE] takes this one, 2
    // March, [YYYY], [MM] and [DD] take 1 March from the version stamp, and [DATE] takes 17 May
    // from the last argument.
    decision.itemlocal.Datum = QStringLiteral("02.03.2024 10:30:00");
    for (const Case& c : cases) {
        // Made anew for each row, so no switch of the row before remains set.
        vuskSync_Flags flags;
        flags.setFlags(QString::fromLatin1(c.flags));
        const QString name = vuskSyncModule::MakeSyncFileName(QString::fromLatin1(c.pattern),
                                                              QString::fromLatin1(c.encryptExtension),
                                                              QStringLiteral("{A1B2}"),
                                                              QString::fromUtf16(c.fullname),
                                                              QStringLiteral("20240301093000UTC"),
                                                              decision,
                                                              flags,
                                                              QStringLiteral("00007"),
                                                              QDate(2024, 5, 17));
        EXPECT_EQ(name.toStdString(), QString::fromUtf16(c.expected).toStdString())
            << c.pattern << " " << c.flags << " " << QString::fromUtf16(c.fullname).toStdString();
    }
}

// The extension starts at the last dot and keeps its case. A name without a dot gets a dot and the
// default, which with an empty default leaves just ".". A name that begins with its only dot is
// all extension.
TEST(vuskSyncModuleNames, ExtensionWithItsDot)
{
    struct Case
    {
        const char* name;
        const char* defaultExtension;
        const char* extension;
    };
    const Case cases[] = {
        {"Report.txt", "", ".txt"},
        {"Report.final.TXT", "", ".TXT"},
        {"README", "", "."},
        {"page", "html", ".html"},
        {".profile", "", ".profile"},
        {"", "html", ".html"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vuskSyncModule::FileExtension(QString::fromLatin1(c.name), QString::fromLatin1(c.defaultExtension)),
                  QString::fromLatin1(c.extension))
            << c.name;
}

// Two forms count. One ends in ".~" and six or eight lower case hex digits, the other in
// ".upload~" or ".upload~~" and exactly six. Nothing may follow the digits, but the part before
// may be empty, as in ".~000000".
TEST(vuskSyncModuleNames, SideFileNamesByTheirForm)
{
    const struct
    {
        const char16_t* name;
        bool side;
    } cases[] = {
        {u"Bericht.txt.~0a1b2c", true},
        {u"{A1B2}.zip.bf.~0a1b2c3d", true},
        {u"index.dat.upload~abcdef", true},
        {u"index.dat.upload~~abcdef", true}, // a save's pointer to its upload
        {u".~000000", true},
        {u"Bericht.txt", false},
        {u"Bericht~0a1b2c", false},          // no dot before the tilde
        {u"Bericht.~0A1B2C", false},         // capitals
        {u"Bericht.~0a1b2", false},          // five digits
        {u"Bericht.~0a1b2c3", false},        // seven
        {u"Bericht.~0a1b2c3d4e", false},     // ten
        {u"Bericht.~0a1b2c.txt", false},     // not at the end
        {u"Bericht.upload~0a1b2c3d", false}, // an upload's has six
        {u"Bericht.~0a1b2g", false},
        {u"~", false},
        {u"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SideFiles::LooksLikeSideName(QString::fromUtf16(c.name)), c.side)
            << QString::fromUtf16(c.name).toStdString();
}
