// A second computer joins an exchange folder that another one filled: the user takes the files of the
// exchange folder into a new configuration through the window and runs it.
#include "ConfigViews.h"

#include "support/Screenshot.h"

#include <QDirIterator>
#include <QRegularExpression>

namespace {

// The files below a folder as "relative name: content" lines, sorted.
QStringList contentsBelow(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        files << QDir(folder).relativeFilePath(file) + QStringLiteral(": ") +
                     QString::fromUtf8(fileBytes(file)).trimmed();
    }
    files.sort();
    return files;
}

// B's files: a few in the top folder and more in nested folders, so that a run has folders nobody opened.
QStringList manyFiles()
{
    QStringList files;
    for (int i = 0; i < 5; ++i)
        files << QStringLiteral("oben%1.txt").arg(i);
    for (const char* folder : {"Briefe", "Briefe/2023", "Briefe/2023/Entwürfe", "Fotos", "Fotos/Urlaub"}) {
        for (int i = 0; i < 6; ++i)
            files << QString::fromUtf8(folder) + QStringLiteral("/datei%1.txt").arg(i);
    }
    return files;
}

} // namespace

TEST(SyncNewComputer, TickingTheTopFolderOfTheExchangeFolderFetchesEveryFile)
{
    ConfigWindow w;
    const QStringList files = manyFiles();
    w.runB(files);
    const QStringList expected = contentsBelow(w.world.root.file(QStringLiteral("b/docs")));
    ASSERT_EQ(expected.size(), files.size());

    w.writeConfig();
    w.control.OpenFolder(w.config, false);
    w.clickButton(QStringLiteral("EDITSYNC"));
    ASSERT_EQ(w.control.ViewState(), 12);
    w.clickBox(QStringLiteral("$Docs"));
    EXPECT_EQ(w.checkOf(QStringLiteral("$Docs")), 2);

    // Opened after the tick: every row says what the run will do with it.
    w.open(QStringLiteral("$Docs"));
    w.open(QStringLiteral("Briefe"));
    const SheetRow row = w.row(QStringLiteral("datei0.txt"));
    EXPECT_EQ(row->CheckState, 2);
    EXPECT_EQ(row->GetSubText(4).toStdString(), "Datei aus dem Sync-Folder laden");
    SaveScreenshot(&w.form, QStringLiteral("sync-new-computer-ticked"));

    ASSERT_TRUE(clickCaption(*w.control.vuskMenuBar2, QStringLiteral("Synchronisation")));
    ASSERT_TRUE(clickCaption(*w.control.vuskMenuBar1, QStringLiteral("Vorschau")));
    const QStringList preview =
        rowTexts(w.sheet).filter(QRegularExpression(QStringLiteral("^\\$Docs/.*\tDatei aus dem Sync-Folder laden$")));
    EXPECT_EQ(preview.size(), files.size()) << rowTexts(w.sheet).join(u'\n').toStdString();

    ASSERT_TRUE(clickCaption(*w.control.vuskMenuBar1, QStringLiteral("Jetzt Synchronisieren")));
    EXPECT_EQ(w.control.ResultType, 0) << w.control.ResultText.toStdString();
    EXPECT_EQ(contentsBelow(w.docs).join(u'\n').toStdString(), expected.join(u'\n').toStdString());
}
