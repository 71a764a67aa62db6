/*
 * Tests a keyword picker whose list shows topics as rows with boxes, some of them grouped under
 * headings. Picker fills it, logs its signals as text and flattens the list into rows, box states
 * and selected texts. Two strings drive it separately: the selected keywords, sets split by ; with
 * keys split by commas, decide the boxes, and the query, keys split by /, follows the selected
 * rows. Topics reach the list through Refresh, so Picker calls it after adding them. Most list and
 * menu signals are emitted directly, which exercises the picker's handlers without real mouse
 * input.
 */
#include "controls/vuskKeywords.h"
#include "controls/vuskMenuBar.h"
#include "support/Screenshot.h"
#include "support/ScriptedPrompter.h"

#include <QAction>
#include <QMenu>
#include <QMimeData>
#include <gtest/gtest.h>

namespace {

// A picker in a window, logging its events as "SetKeyword:key:1", "QueryChanged:q", "MenuClick".
struct Picker
{
    // Has to stay above picker, whose initialiser takes it as parent. The window then owns the
    // picker.
    QWidget window;
    vuskKeywords* picker = new vuskKeywords(&window);
    QStringList events;

    explicit Picker(const QString& topics = QString())
    {
        // The signals are connected before the topics go in, so an event raised while filling
        // would be logged too.
        QObject::connect(picker, &vuskKeywords::SetKeyword, [this](const QString& k, bool on) {
            events << QStringLiteral("SetKeyword:%1:%2").arg(k).arg(on ? 1 : 0);
        });
        QObject::connect(picker, &vuskKeywords::QueryChanged, [this](QString& q) { events << "QueryChanged:" + q; });
        QObject::connect(picker, &vuskKeywords::MenuClick, [this] { events << "MenuClick"; });
        window.resize(picker->size());
        window.show();
        picker->AddTopics(topics);
        picker->Refresh();
    }
    vuskSheet& sheet() const { return *picker->vuskSheet1(); }
    qint32 find(const QString& text) const
    {
        for (qint32 p = 1; p <= sheet().Count(); ++p) {
            if (sheet().ListItems(p)->Text() == text)
                return p;
        }
        // Rows count from 1, so 0 can stand for not found.
        return 0;
    }
    QStringList rows() const
    {
        QStringList out;
        for (qint32 p = 1; p <= sheet().Count(); ++p) {
            const SheetRow row = sheet().ListItems(p);
            // Text and icon go in with one two-argument call, so a %3 inside a topic is not taken
            // for a placeholder. trimmed removes the blank left by the new entry, which has no
            // icon.
            out << QStringLiteral("%1 %2 %3").arg(row->Indent).arg(row->Text(), row->Icon()).trimmed();
        }
        return out;
    }
    QList<qint16> states() const
    {
        // In the expected lists 1 is an empty box, 2 a ticked one, 12 a key held by some sets but
        // not all, and 0 belongs to a heading.
        QList<qint16> out;
        for (qint32 p = 1; p <= sheet().Count(); ++p)
            out << sheet().ListItems(p)->CheckState;
        return out;
    }
    // A click on the box of a row: the list proposes the other state and the picker may change it.
    qint16 clickBox(qint32 pos)
    {
        const qint16 pre = sheet().ListItems(pos)->CheckState;
        // A mixed box, 12, proposes 2 just as an empty one does. The picker gets next by
        // reference, so the returned value is the state it settled on; the row's own CheckState is
        // not written here.
        qint16 next = pre != 2 ? 2 : 1;
        Q_EMIT sheet().Checked(pos, pre, next);
        return next;
    }
    QStringList selected() const
    {
        QStringList out;
        for (const SheetRow& row : sheet().SelectedItems())
            out << row->Text();
        return out;
    }
};

const QString NewEntry = QStringLiteral("[ neues Keyword ]");

} // namespace

TEST(vuskKeywords, TopicsAreSortedGroupedAndKeptOnce)
{
    Picker p("b=x,a,B=y");
    // The headings b and B stay apart with a child each, although they sort side by side after a.
    EXPECT_EQ(p.rows(), QStringList({"0 a #", "0 b topicpath", "1 x #", "0 B topicpath", "1 y #", "0 " + NewEntry}));
    p.picker->AddTopic("A");
    p.picker->AddTopic("");
    // Topics are compared without regard to case, so A and b=X count as known. Empty ones are
    // dropped, which leaves c as the only addition.
    p.picker->AddTopics("b=X,,c");
    EXPECT_EQ(p.picker->Topics(), QStringList({"a", "b=x", "B=y", "c"}));
    // The rows change at the next Refresh only.
    EXPECT_EQ(p.sheet().Count(), 6);

    p.picker->setSelectedKeywords("a");
    // Clear drops the selected keywords along with the topics.
    p.picker->Clear();
    EXPECT_EQ(p.picker->SelectedKeywords(), "");
    p.picker->Refresh();
    EXPECT_EQ(p.rows(), QStringList({"0 " + NewEntry}));
}

TEST(vuskKeywords, BoxesShowWhetherEverySomeOrNoSetHoldsAKey)
{
    struct Case
    {
        QString sets;
        QList<qint16> states; // rows: heading t, k under t, x, y, new entry
    };
    // With x,y;y the key x is in one of two sets and gives 12, while y is in both and gives 2.
    // Blanks round a key and empty sets are ignored: x;;x, counts as two sets that both hold x.
    // Keys without a row, such as zz, change no box.
    const QList<Case> cases = {
        {"", {0, 1, 1, 1, 1}},
        {"x,y;y", {0, 1, 12, 2, 1}},
        {" x ; y", {0, 1, 12, 12, 1}},
        {"t=k,t=*;t=k, zz", {0, 2, 1, 1, 1}},
        {"x;;x,", {0, 1, 2, 1, 1}},
    };
    Picker p("x,y,t=k");
    for (const Case& c : cases) {
        p.picker->setSelectedKeywords(c.sets);
        EXPECT_EQ(p.states(), c.states) << c.sets.toStdString();
    }
    // Refresh computes them again.
    p.picker->setSelectedKeywords("x,y;y");
    p.picker->Refresh();
    EXPECT_EQ(p.states(), QList<qint16>({0, 1, 12, 2, 1}));

    p.picker->AddTopic("z");
    p.picker->AddTopic("t=m");
    // The rows for z and m appear at the Refresh below, which works out their boxes from these
    // sets: m is in both, k and x are in one, y and z in none.
    p.picker->setSelectedKeywords("t=m,x;t=m,t=k");
    p.picker->Refresh();
    EXPECT_EQ(p.states(), QList<qint16>({0, 12, 2, 12, 1, 1, 1}));
    p.window.resize(220, 200);
    p.picker->resize(220, 200);
    SaveScreenshot(&p.window, "vuskKeywords");
}

TEST(vuskKeywords, BoxClicksReportKeysAndTheNewEntryAsksForAWord)
{
    Picker p("x,t=k");
    // Without sets a click changes nothing and says nothing.
    EXPECT_EQ(p.clickBox(p.find("x")), 1);
    EXPECT_TRUE(p.events.isEmpty());

    p.picker->setSelectedKeywords("x");
    // x is in the only set, so its click proposes 1; k is in none and proposes 2. The event names
    // k by its full key, t=k.
    EXPECT_EQ(p.clickBox(p.find("x")), 1);
    EXPECT_EQ(p.clickBox(p.find("k")), 2);
    EXPECT_EQ(p.events, QStringList({"SetKeyword:x:0", "SetKeyword:t=k:1"}));
    p.events.clear();

    ScriptedPrompter prompter;
    // Two answers are queued, a word and a cancel, for the two clicks on the new entry.
    prompter.type("neu").cancelInput();
    // The entry's own box stays empty even when a word is given; the tick goes to the added row.
    EXPECT_EQ(p.clickBox(p.find(NewEntry)), 1);
    // The added row goes in just above the entry. It is not sorted in, as neu would then stand
    // before t.
    EXPECT_EQ(p.rows().mid(3), QStringList({"0 neu #", "0 " + NewEntry}));
    EXPECT_EQ(p.sheet().ListItems(p.find("neu"))->CheckState, 2);
    EXPECT_EQ(p.clickBox(p.find(NewEntry)), 1);
    EXPECT_EQ(p.sheet().Count(), 5);
    EXPECT_EQ(p.events, QStringList({"SetKeyword:neu:1"}));
    // Asserted before inputs is indexed, so a missing question ends the test instead of reading
    // past the end.
    ASSERT_EQ(prompter.inputs.size(), 2);
    EXPECT_EQ(prompter.inputs[0].prompt, "");
}

TEST(vuskKeywords, QueryFollowsTheSelectedRows)
{
    Picker p("x,y,t=k");
    // Each step clicks one row; the list selects or deselects it alone.
    struct Step
    {
        QString row;
        QString query;
        QString event; // "" none
    };
    // The steps build on each other. Keys join the query in the order they were clicked, and a
    // second click takes a key out. The new entry neither stays selected nor alters the query, and
    // removing the last key empties the query without an event.
    const QList<Step> steps = {
        {"x", "x", "QueryChanged:x"},
        {"y", "x/y", "QueryChanged:x/y"},
        {"k", "x/y/t=k", "QueryChanged:x/y/t=k"},
        {"x", "y/t=k", "QueryChanged:y/t=k"},
        {NewEntry, "y/t=k", ""},
        {"k", "y", "QueryChanged:y"},
        {"y", "", ""},
        {"t", "t", "QueryChanged:t"},
    };
    for (const Step& s : steps) {
        p.events.clear();
        p.sheet().setSelectedIndex(p.find(s.row));
        EXPECT_EQ(p.picker->Query(), s.query) << s.row.toStdString();
        EXPECT_EQ(p.events, s.event.isEmpty() ? QStringList() : QStringList(s.event)) << s.row.toStdString();
        EXPECT_FALSE(p.selected().contains(NewEntry));
    }

    p.events.clear();
    // Replaces the selection and raises no event. X finds the row x despite its case; a has no row
    // but stays in the query, which comes back as it was given.
    p.picker->setQuery("a/t=k/X");
    EXPECT_EQ(p.selected(), QStringList({"k", "x"}));
    EXPECT_EQ(p.picker->Query(), "a/t=k/X");
    EXPECT_TRUE(p.events.isEmpty());
}

TEST(vuskKeywords, DragAndDropMenusAndTheMenuBar)
{
    Picker p("x,y");
    // Starts at a value that neither check expects, so the 0 below must have been written by the
    // handler.
    qint16 type = -1;
    Q_EMIT p.sheet().DragCheck(p.sheet().ListItems(p.find(NewEntry)), type);
    EXPECT_EQ(type, 0);
    Q_EMIT p.sheet().DragCheck(p.sheet().ListItems(p.find("y")), type);
    EXPECT_EQ(type, 1);
    p.sheet().setSelectedIndex(p.find("y"));
    QMimeData data;
    Q_EMIT p.sheet().DragRequest(&data, 1);
    EXPECT_EQ(data.text(), "y");

    qint32 effect = 0;
    Q_EMIT p.sheet().DropTextEnabled("neu", effect, 0, 0, 0);
    EXPECT_EQ(effect, 33);
    p.events.clear();
    // A drop on a row reports the text as a keyword, even though no sets were given. A drop at
    // position 0, on no row, is ignored. Neither adds a row, so the count stays at 3.
    Q_EMIT p.sheet().DropText("neu", effect, p.find("x"), 0, 0);
    Q_EMIT p.sheet().DropText("unten", effect, 0, 0, 0);
    EXPECT_EQ(p.events, QStringList({"SetKeyword:neu:1"}));
    EXPECT_EQ(p.sheet().Count(), 3);

    QStringList shown;
    // Receives the menu instead of it being shown, so the entries can be read without a popup
    // waiting for input.
    p.picker->setPopupShower([&](QMenu& menu, const QPoint&) {
        for (QAction* a : menu.actions())
            shown << a->text() + (a->isEnabled() ? "" : " (aus)");
    });
    Q_EMIT p.sheet().ContextMenu(0);
    EXPECT_TRUE(shown.isEmpty());
    Q_EMIT p.sheet().ContextMenu(p.find("x"));
    EXPECT_EQ(shown, QStringList({"Umbenennen (aus)", "Löschen (aus)"}));

    p.events.clear();
    Q_EMIT p.picker->vuskMenuBar1()->Click(1, 0, 0, 0);
    EXPECT_EQ(p.events, QStringList({"MenuClick"}));
    EXPECT_EQ(p.picker->vuskMenuBar1()->Menu(), "Keywords");

    // The menu bar keeps to the right edge, the list fills the rest.
    p.picker->resize(300, 200);
    // right() is the last pixel inside, so 299 is flush with a width of 300. The list starts at 16
    // and takes the remaining 200 - 16 = 184 pixels.
    EXPECT_EQ(p.picker->vuskMenuBar1()->geometry().right(), 299);
    EXPECT_EQ(p.sheet().geometry(), QRect(0, 16, 300, 184));
}
