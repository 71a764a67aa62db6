#include "SheetInput.h"

#include <QScrollBar>

namespace {

class SheetKeysTest : public SheetInputTest
{
protected:
    // Keys, blank-separated: Up, Down, PgUp, PgDn, Home, End, Left, Right, Del, F2; "S-" holds Shift.
    void run(const QString& script)
    {
        static const std::map<QString, Qt::Key> names = {
            {QStringLiteral("Up"), Qt::Key_Up},
            {QStringLiteral("Down"), Qt::Key_Down},
            {QStringLiteral("PgUp"), Qt::Key_PageUp},
            {QStringLiteral("PgDn"), Qt::Key_PageDown},
            {QStringLiteral("Home"), Qt::Key_Home},
            {QStringLiteral("End"), Qt::Key_End},
            {QStringLiteral("Left"), Qt::Key_Left},
            {QStringLiteral("Right"), Qt::Key_Right},
            {QStringLiteral("Del"), Qt::Key_Delete},
            {QStringLiteral("F2"), Qt::Key_F2},
        };
        for (QString step : script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            Qt::KeyboardModifiers m;
            if (step.startsWith(QLatin1String("S-"))) {
                m = Qt::ShiftModifier;
                step.remove(0, 2);
            }
            key(names.at(step), m);
        }
    }
    QString expandedRows() const { return rowsWith(&SheetData::Expanded); }
};

TEST_F(SheetKeysTest, NavigationKeys)
{
    const struct
    {
        const char* flags;
        std::initializer_list<qint16> indents;
        bool expanded;
        qint32 start;
        const char* keys;
        qint32 index;
        const char* selected;
        const char* expandedAfter;
        const char* events;
    } cases[] = {
        {"multiselect", {0, 0, 0}, false, 1, "Up", 1, "1", "", ""},
        {"multiselect", {0, 0, 0}, false, 3, "Down", 3, "3", "", ""},
        {"multiselect", {0, 0, 0}, false, 0, "Down", 1, "1", "", "Click"},
        // A collapsed parent's children are skipped.
        {"multiselect", {0, 1, 0}, false, 1, "Down", 3, "3", "", "Click"},
        {"multiselect", {0, 1, 0}, false, 3, "Up", 1, "1", "", "Click"},
        {"multiselect", {0, 0, 0, 0}, false, 1, "S-Down S-Down", 3, "1,2,3", "", "Click Click"},
        {"multiselect", {0, 0, 0, 0}, false, 1, "S-Down S-Down S-Up", 2, "1,2", "", "Click Click Click"},
        {"singleselect", {0, 0, 0, 0}, false, 1, "S-Down", 2, "2", "", "Click"},
        {"multiselect", {}, false, 0, "PgDn", 0, "", "", "Click Click"},
        {"singleselect", {0, 0, 0, 0}, false, 2, "End", 4, "4", "", "Click Click"},
        {"singleselect", {0, 0, 0, 0}, false, 3, "Home", 1, "1", "", "Click Click"},
        {"singleselect", {0, 0, 0, 0}, false, 0, "PgDn", 1, "1", "", "Click"},
        // Left collapses, Right expands, without expand events.
        {"singleselect", {0, 1, 0}, true, 1, "Left", 1, "1", "", ""},
        {"singleselect", {0, 1, 0}, false, 1, "Right", 1, "1", "1", ""},
        {"singleselect", {0, 0}, false, 1, "Del", 1, "1", "", "DeletePressed"},
        {"singleselect noarrowkeys", {0, 0}, false, 1, "Del Down End", 1, "1", "", ""},
        // Column-select mode: Right on the last column expands the row.
        {"singleselect selectcolumn", {0, 1}, false, 1, "Right Right Right", 1, "1", "1", ""},
    };
    for (const auto& c : cases) {
        sheet->Clear();
        sheet->setColumns(QStringLiteral("A:1500,B:1500,C:*"));
        sheet->setFlags(QString::fromLatin1(c.flags));
        addTree(c.indents, c.expanded);
        // Expanded as given only for parents; a childless row keeps its flag but shows nothing.
        for (qint32 i = 1; i <= sheet->Count(); ++i) {
            if (!sheet->ListItems(i)->FirstChild())
                sheet->ListItems(i)->Expanded = false;
        }
        sheet->Refresh();
        if (c.start > 0)
            sheet->setSelectedIndex(c.start);
        events();
        run(QString::fromLatin1(c.keys));
        const QString trace = QStringLiteral("%1 / %2").arg(QString::fromLatin1(c.flags), QString::fromLatin1(c.keys));
        EXPECT_EQ(sheet->SelectedIndex(), c.index) << trace;
        EXPECT_EQ(selectedRows(), QString::fromLatin1(c.selected)) << trace;
        EXPECT_EQ(expandedRows(), QString::fromLatin1(c.expandedAfter)) << trace;
        EXPECT_EQ(events(), QString::fromLatin1(c.events)) << trace;
    }
}

TEST_F(SheetKeysTest, ColumnKeysMoveTheSelectedColumnAndScroll)
{
    sheet->setColumns(QStringLiteral("A:2500,!Versteckt:1000,B:2500,C:2500,D:2500"));
    sheet->setFlags(QStringLiteral("singleselect selectcolumn"));
    addTree({0, 0});
    sheet->setSelectedIndex(1);
    // Right and Left step over the hidden column; End takes the last one.
    QStringList cols;
    for (const char* keys : {"Right", "Right", "Left", "End", "Right"}) {
        run(QString::fromLatin1(keys));
        cols << QString::number(sheet->SelectedCol());
    }
    EXPECT_EQ(cols.join(QLatin1Char(',')), QStringLiteral("3,4,3,5,5"));
    // Home from a later column goes back to the first and scrolls the view there.
    sheet->setSelectedCol(4);
    sheet->HScroll1()->setValue(3);
    run(QStringLiteral("Home"));
    EXPECT_EQ(sheet->SelectedCol(), 1);
    EXPECT_EQ(sheet->HScroll1()->value(), 1);
}

TEST_F(SheetKeysTest, TypeAheadSearchesTheSiblingGroup)
{
    sheet->setFlags(QStringLiteral("singleselect"));
    for (const char* name : {"Anna", "Bert", "Adam", "Albert", "Äpfel", "2005"})
        sheet->AddItem(QString::fromUtf8(name), QString(), QByteArray(name) == "Adam" ? 1 : 0, true);
    sheet->setSelectedIndex(1);
    const struct
    {
        const char* typed;
        qint32 index;
    } steps[] = {
        {"a", 4}, // forward from the selected row, over the child Adam
        {"a", 1}, // nothing further: from the first row of the group
        {"ä", 5}, // upper-cased to Ä
        {"2", 6},
        {"x", 6}, // no match keeps the row
        {"-", 6}, // not a letter or digit
    };
    for (const auto& s : steps) {
        type(QString::fromUtf8(s.typed));
        EXPECT_EQ(sheet->SelectedIndex(), s.index) << s.typed;
    }
    // A child's group holds only its siblings: the top-level Bert is not found from Adam.
    sheet->setSelectedIndex(3);
    type(QStringLiteral("b"));
    EXPECT_EQ(sheet->SelectedIndex(), 3);
}

} // namespace
