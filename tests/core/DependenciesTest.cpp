/*
 * Writes small project, group and list files into a temporary folder and checks the exact, ordered
 * paths that ListProjectFiles returns for each. The expected paths are absolute and use forward
 * slashes, whatever separators the files hold.
 */
#include "core/Dependencies.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

TEST(Dependencies, ProjectListsCompanionsFormsAndModules)
{
    TempDir dir;
    dir.write(QStringLiteral("app.vbw"), "");
    dir.write(QStringLiteral("view.abx"), "");
    // Only view.abx and app.vbw exist as companions, so no tools.abx or ctl.abx is expected.
    // "Module=Tools; tools.abc" yields the trimmed part after the semicolon, while the lower-case
    // "form=" and the Reference line yield nothing.
    dir.write(QStringLiteral("app.vbp"),
              "Type=Exe\r\nForm=view.abc\r\nModule=Tools; tools.abc\r\nClass=Data;sub\\data.cls\r\n"
              "form=ignored.frm\r\nReference=*\\G{0}#2.0#0#x.dll\r\nUserControl= ctl.abc \r\n");
    const QString folder = dir.path() + QLatin1Char('/');
    EXPECT_EQ(Dependencies::ListProjectFiles(dir.file(QStringLiteral("app.vbp"))),
              (QStringList{folder + QStringLiteral("app.vbw"),
                           folder + QStringLiteral("view.abc"),
                           folder + QStringLiteral("view.abx"),
                           folder + QStringLiteral("tools.abc"),
                           folder + QStringLiteral("sub/data.cls"),
                           folder + QStringLiteral("ctl.abc")}));
}

TEST(Dependencies, GroupListsOnlyItsProjectsAndListFilesTheirArrows)
{
    TempDir dir;
    dir.write(QStringLiteral("all.VBG"), "VBGROUP 5.0\r\nStartupProject=one.vbp\r\nProject=two\\two.vbp\r\n");
    // Its form must not appear below: a group names its projects without opening them.
    dir.write(QStringLiteral("one.vbp"), "Form=never.frm\r\n");
    dir.write(QStringLiteral("files.list"), "Report -> sub\\report.doc\r\n\r\nno arrow here\r\nPlan ->  plan.txt \r\n");
    const QString folder = dir.path() + QLatin1Char('/');
    EXPECT_EQ(Dependencies::ListProjectFiles(dir.file(QStringLiteral("all.VBG"))),
              (QStringList{folder + QStringLiteral("one.vbp"), folder + QStringLiteral("two/two.vbp")}));
    // Lines without an arrow are skipped, and blanks around the target are trimmed.
    EXPECT_EQ(Dependencies::ListProjectFiles(dir.file(QStringLiteral("files.list"))),
              (QStringList{folder + QStringLiteral("sub/report.doc"), folder + QStringLiteral("plan.txt")}));
    // Neither file exists; the answer is an empty list.
    EXPECT_TRUE(Dependencies::ListProjectFiles(dir.file(QStringLiteral("one.txt"))).isEmpty());
    EXPECT_TRUE(Dependencies::ListProjectFiles(dir.file(QStringLiteral("missing.vbp"))).isEmpty());
}
