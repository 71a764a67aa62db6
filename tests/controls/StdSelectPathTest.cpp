/*
 * Checks the folder chooser both through the static SelectPath call and as a dialog shown
 * directly. SelectPath returns only when its dialog has closed, so run() first sets up a script
 * that acts on the dialog while the call is still waiting. Outlook folders come from a store that
 * the fixture installs through the connector's factory and that writes its calls into the
 * fixture's log.
 */
#include "controls/StdSelectPath.h"
#include "BrowserTree.h"
#include "controls/vuskButton.h"
#include "controls/vuskFileSelect.h"
#include "support/ActiveWindow.h"
#include "support/ModalScript.h"
#include "support/Screenshot.h"
#include "transport/vuskConnector.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace {

// The Outlook store of these tests: folders "Posteingang" with "Archiv" below it; every connect is logged.
class FolderStore : public vuskConnectorBackend
{
public:
    // Keeps a reference to the caller's list, which must outlive the store; several stores can
    // then write one common sequence.
    explicit FolderStore(QStringList& log)
        : log_(log)
    {}
    bool Connect(const QString& url) override
    {
        log_ << "connect " + url;
        return true;
    }
    void Disconnect() override { log_ << "disconnect"; }
    QList<vuskConnectorItem> ListItems(const QString&) override { return {}; }
    // Archiv itself gets the empty answer and so ends the branch.
    QStringList ListFolders(const QString& url) override
    {
        if (url == QLatin1String("outlook://"))
            return {QStringLiteral("Posteingang")};
        if (url == QLatin1String("outlook://Posteingang"))
            return {QStringLiteral("Archiv")};
        return {};
    }

private:
    QStringList& log_;
};

class Chooser : public testing::Test
{
protected:
    void SetUp() override
    {
        // The factory keeps the fixture's pointer, so TearDown has to replace it before the
        // fixture is destroyed. Each call builds a new store.
        vuskConnector::SetFactory(vuskConnector::Kind::Outlook, [this] { return std::make_unique<FolderStore>(log); });
    }
    void TearDown() override { vuskConnector::SetFactory(vuskConnector::Kind::Outlook, {}); }

    // Runs SelectPath with the dialog answered by act, once, when it is up; a dialog that stays open fails.
    QString run(const QString& start,
                const std::function<void(StdSelectPath&)>& act,
                QWidget* owner = nullptr,
                const QString& caption = QString(),
                const QString& flags = QString())
    {
        ModalScript script;
        script.then<StdSelectPath>([&](StdSelectPath* dialog) { act(*dialog); });
        const QString path = StdSelectPath::SelectPath(owner, caption, start, flags);
        // A count of 0 would mean that the dialog never came up, in which case the returned path
        // proves nothing.
        EXPECT_EQ(script.opened(), 1);
        return path;
    }

    static qint32 selectedRow(StdSelectPath& d) { return d.vuskFileSelect1->vuskSheet1()->SelectedIndex(); }
    static QString selectedText(StdSelectPath& d)
    {
        // With nothing selected the row is null and the answer is an empty string.
        const SheetRow row = d.vuskFileSelect1->vuskSheet1()->Selected();
        return row ? row->Text() : QString();
    }

    BrowserTree tree;
    QStringList log;
};

} // namespace

TEST_F(Chooser, AnswersTheBoxOnOkAndNothingOnCancel)
{
    struct Case
    {
        QString name;
        QString start;
        std::function<void(StdSelectPath&)> act;
        QString result;
    };
    // Ok and Enter return the text in the box as it stands, even for a folder that does not exist;
    // each way of cancelling gives an empty string, also after an edit.
    const QList<Case> cases = {
        {"Ok unchanged",
         tree.c + "/A",
         [](StdSelectPath& d) { QTest::mouseClick(d.vuskButton2, Qt::LeftButton); },
         tree.c + "/A"},
        {"Ok on a folder that does not exist",
         "/nirgends/da",
         [](StdSelectPath& d) { d.vuskButton2->Click(0, 0, 0); },
         "/nirgends/da"},
        {"Enter after typing",
         "",
         [](StdSelectPath& d) {
             // Typing needs the dialog to be the active window. ASSERT leaves only this lambda,
             // not the test.
             ASSERT_TRUE(waitForActiveWindow(&d));
             QTest::keyClicks(d.Text1, "/neu");
             QTest::keyClick(d.Text1, Qt::Key_Return);
         },
         "/neu"},
        {"Abbrechen after editing",
         tree.c,
         [](StdSelectPath& d) {
             d.Text1->setText("/anders");
             QTest::mouseClick(d.vuskButton1, Qt::LeftButton);
         },
         ""},
        {"Escape",
         tree.c,
         [](StdSelectPath& d) {
             ASSERT_TRUE(waitForActiveWindow(&d));
             QTest::keyClick(d.Text1, Qt::Key_Escape);
         },
         ""},
        {"closed window", tree.c, [](StdSelectPath& d) { d.close(); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(run(c.start, c.act), c.result);
    }
}

TEST_F(Chooser, ShowsItsControlsOverItsOwner)
{
    QWidget owner;
    owner.resize(800, 600);
    owner.show();
    // Filled while the dialog is up and compared after run() has returned, when the dialog is
    // closed.
    QString title, label, buttons;
    QSize size;
    QWidget* parent = nullptr;
    run(
        tree.c + "/A/B",
        [&](StdSelectPath& d) {
            title = d.windowTitle();
            label = d.LabelVar->text();
            buttons = d.vuskButton1->caption() + "/" + d.vuskButton1->Icon() + " " + d.vuskButton2->caption() + "/" +
                      d.vuskButton2->Icon();
            size = d.size();
            parent = d.parentWidget();
            EXPECT_EQ(d.vuskFileSelect1->flags(), "onlypath");
            EXPECT_EQ(selectedText(d), "B");
            SaveScreenshot(&d, "StdSelectPath");
            d.vuskButton1->Click(0, 0, 0);
        },
        &owner);
    EXPECT_EQ(title, "Verzeichnis auswählen");
    EXPECT_EQ(label, "Bitte geben Sie das Verzeichnis an:");
    EXPECT_EQ(buttons, "Abbrechen/22 Ok/24");
    EXPECT_EQ(size, QSize(338, 383));
    EXPECT_EQ(parent, &owner);

    // A caption of the caller's, and the special folders on request.
    bool shell = false;
    // shell starts false and title still holds the first dialog's text, so both checks fail if the
    // lambda never runs. The caller's flag is expected after onlypath, parted by a space.
    run(
        "",
        [&](StdSelectPath& d) {
            title = d.windowTitle();
            shell = d.vuskFileSelect1->flags() == "onlypath shellfolders";
            d.reject();
        },
        nullptr,
        "Zielordner",
        "shellfolders");
    EXPECT_EQ(title, "Zielordner");
    EXPECT_TRUE(shell);
}

TEST_F(Chooser, BoxAndTreeFollowEachOther)
{
    // Shown without SelectPath, the dialog does not block, so the test can alternate between box
    // and tree; it also sets onlypath itself.
    StdSelectPath d;
    d.show();
    d.vuskFileSelect1->setFlags("onlypath");
    vuskSheet& sheet = *d.vuskFileSelect1->vuskSheet1();

    // Typing moves the selection as each folder name completes.
    QTest::keyClicks(d.Text1, tree.c);
    EXPECT_EQ(selectedText(d), tree.c);
    // "/c" names no folder yet, so the selection stays on the last folder that matched until
    // "ases" completes "cases".
    QTest::keyClicks(d.Text1, "/c");
    EXPECT_EQ(selectedText(d), tree.c);
    QTest::keyClicks(d.Text1, "ases");
    EXPECT_EQ(selectedText(d), "cases");
    QTest::keyClicks(d.Text1, "/Do");
    EXPECT_EQ(selectedText(d), "cases");
    QTest::keyClicks(d.Text1, "c");
    EXPECT_EQ(selectedText(d), "Doc");
    EXPECT_EQ(d.Text1->text(), tree.c + "/cases/Doc");

    // A click on a folder writes its path into the box, and the tree follows the box to it.
    sheet.setSelectedIndex(BrowserTree::find(sheet, "A"));
    EXPECT_EQ(d.Text1->text(), tree.c + "/A");
    EXPECT_EQ(selectedText(d), "A");
    // B in the next row shows that following the path also opened A.
    EXPECT_EQ(sheet.ListItems(selectedRow(d) + 1)->Text(), "B");

    // Outlook folders come from the connector and are written in their URL form.
    sheet.setSelectedIndex(BrowserTree::find(sheet, "Outlook"));
    EXPECT_EQ(d.Text1->text(), "outlook://");
    // The Right key opens the selected row; only then does the sheet hold a row for the next
    // folder to find.
    QTest::keyClick(&sheet, Qt::Key_Right);
    sheet.setSelectedIndex(BrowserTree::find(sheet, "Posteingang"));
    QTest::keyClick(&sheet, Qt::Key_Right);
    sheet.setSelectedIndex(BrowserTree::find(sheet, "Archiv"));
    // The root already ends in slashes, so Posteingang follows directly and a single slash goes
    // before Archiv.
    EXPECT_EQ(d.Text1->text(), "outlook://Posteingang/Archiv");
    EXPECT_EQ(selectedText(d), "Archiv");
    // Opening a row costs one connection, closed again afterwards: two rows opened, two pairs.
    // Selecting Archiv adds none.
    EXPECT_EQ(log, QStringList({"connect outlook://", "disconnect", "connect outlook://Posteingang", "disconnect"}));
}
