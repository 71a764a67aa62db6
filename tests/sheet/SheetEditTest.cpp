#include "SheetInput.h"

namespace {

constexpr qint32 Px = 15;
constexpr qint32 InText = 2000;

class SheetEditTest : public SheetInputTest
{
protected:
    void SetUp() override
    {
        SheetInputTest::SetUp();
        QObject::connect(sheet.get(), &vuskSheet::Refreshed, [this] {
            if (sheet && sheet->EditMode() == false && logRefresh)
                log << QStringLiteral("Refreshed");
        });
    }
    // Rows "a1\tb1", "a2\tb2", ... in a sheet with two columns.
    void rows(const char* flags, int n)
    {
        sheet->Clear();
        sheet->setColumns(QStringLiteral("Name:1500,Wert:*"));
        sheet->setFlags(QString::fromLatin1(flags));
        for (int i = 1; i <= n; ++i)
            sheet->AddItem(QStringLiteral("a%1\tb%1").arg(i));
        sheet->setSelectedIndex(1);
        events();
    }
    QString editorSelection() const
    {
        if (sheet->Cmb_Edit()->isVisibleTo(sheet->P_Edit()))
            return sheet->Cmb_Edit()->lineEdit()->selectedText();
        return sheet->T_Edit()->textCursor().selectedText();
    }
    bool logRefresh = false;
};

TEST_F(SheetEditTest, EditorOverTheRowStoresOnEnterAndDropsOnEscape)
{
    rows("singleselect edit", 3);
    // F2 asks the host first; a refusal shows nothing.
    onIsEditable = [](qint32&, qint16&, bool& enable) { enable = false; };
    key(Qt::Key_F2);
    EXPECT_EQ(events(), QStringLiteral("IsEditable(1,0)"));
    EXPECT_FALSE(sheet->EditMode());
    onIsEditable = nullptr;

    key(Qt::Key_F2);
    EXPECT_EQ(events(), QStringLiteral("IsEditable(1,0) EditStarted"));
    ASSERT_TRUE(sheet->EditMode());
    // The box covers the row from the left margin, with the whole row text (both cells) selected.
    const SheetRow row = sheet->ListItems(1);
    const QRect box = sheet->P_Edit()->geometry();
    EXPECT_EQ(box.top(), SheetSurface::px(row->y1()) - 1);
    EXPECT_EQ(box.left(), SheetSurface::px(sheet->LeftMargin()) - 1);
    EXPECT_GE(box.bottom(), SheetSurface::px(row->y2()));
    EXPECT_EQ(sheet->T_Edit()->toPlainText(), QStringLiteral("a1\tb1"));
    EXPECT_EQ(editorSelection(), QStringLiteral("a1\tb1"));
    EXPECT_EQ(sheet->focusWidget(), sheet->T_Edit());

    // Escape keeps the row; Enter stores after the refresh.
    type(QStringLiteral("neu"));
    key(Qt::Key_Escape);
    EXPECT_EQ(events(), QStringLiteral("EditCancelled"));
    EXPECT_EQ(row->Text(), QStringLiteral("a1\tb1"));
    key(Qt::Key_F2);
    type(QStringLiteral("neu"));
    logRefresh = true;
    key(Qt::Key_Return);
    EXPECT_EQ(events(), QStringLiteral("IsEditable(1,0) EditStarted Refreshed EditSaved"));
    EXPECT_EQ(row->Text(), QStringLiteral("neu"));
    EXPECT_FALSE(sheet->EditMode());
    logRefresh = false;

    // Saved unchanged, a two-cell row keeps both cells.
    sheet->setSelectedIndex(2);
    key(Qt::Key_F2);
    key(Qt::Key_Return);
    EXPECT_EQ(sheet->ListItems(2)->Text(), QStringLiteral("a2\tb2"));

    // Closed editor: Save and Cancel do nothing.
    events();
    sheet->SaveEdit();
    sheet->CancelEdit();
    EXPECT_EQ(events(), QString());
}

TEST_F(SheetEditTest, TypingStartsAnEditAndShiftEnterBreaksTheLine)
{
    rows("singleselect edit", 3);
    type(QStringLiteral("x"));
    ASSERT_TRUE(sheet->EditMode());
    EXPECT_EQ(sheet->T_Edit()->toPlainText(), QStringLiteral("x"));
    type(QStringLiteral("y"));
    // Shift+Enter reaches the editor as a line break; from then on Up and Down move inside it.
    key(Qt::Key_Return, Qt::ShiftModifier);
    type(QStringLiteral("z"));
    key(Qt::Key_Up);
    key(Qt::Key_Down);
    EXPECT_TRUE(sheet->EditMode());
    EXPECT_EQ(sheet->SelectedIndex(), 1);
    key(Qt::Key_Return);
    EXPECT_EQ(sheet->ListItems(1)->Text(), QStringLiteral("xy\nz"));

    // Without a line break Down changes the row and saves first.
    type(QStringLiteral("q"));
    key(Qt::Key_Down);
    EXPECT_FALSE(sheet->EditMode());
    EXPECT_EQ(sheet->SelectedIndex(), 2);
    EXPECT_EQ(sheet->ListItems(1)->Text(), QStringLiteral("q"));

    // "noarrowkeys" keeps F2, Enter and Escape.
    rows("singleselect edit noarrowkeys", 2);
    key(Qt::Key_F2);
    EXPECT_TRUE(sheet->EditMode());
    key(Qt::Key_Escape);
    EXPECT_FALSE(sheet->EditMode());
    key(Qt::Key_F2);
    key(Qt::Key_Return);
    EXPECT_EQ(events(),
              QStringLiteral("IsEditable(1,0) EditStarted EditCancelled IsEditable(1,0) EditStarted EditSaved"));

    // "editonlyF2": typing searches instead.
    rows("singleselect edit editonlyF2", 3);
    type(QStringLiteral("a"));
    EXPECT_FALSE(sheet->EditMode());
    EXPECT_EQ(sheet->SelectedIndex(), 2);
}

TEST_F(SheetEditTest, ComboEditorCompletesToTheLastMatchingEntry)
{
    rows("singleselect edit", 2);
    sheet->EditItems = QStringLiteral(" Nord , Nein,Ost");
    const struct
    {
        const char* typed;
        const char* text;
        const char* selected;
    } cases[] = {
        {"n", "Nein", "ein"},
        {"N", "Nein", "ein"},
        {"o", "Ost", "st"},
        {"x", "x", ""},
    };
    for (const auto& c : cases) {
        type(QString::fromLatin1(c.typed));
        ASSERT_TRUE(sheet->EditMode());
        QStringList entries;
        for (int i = 0; i < sheet->Cmb_Edit()->count(); ++i)
            entries << sheet->Cmb_Edit()->itemText(i);
        EXPECT_EQ(entries.join(QLatin1Char('|')), QStringLiteral("Nord|Nein|Ost"));
        EXPECT_EQ(sheet->Cmb_Edit()->currentText(), QString::fromLatin1(c.text)) << c.typed;
        EXPECT_EQ(editorSelection(), QString::fromLatin1(c.selected)) << c.typed;
        if (QByteArray(c.typed) == "n") {
            // Typing on replaces the selected rest and completes again.
            type(QStringLiteral("o"));
            EXPECT_EQ(sheet->Cmb_Edit()->currentText(), QStringLiteral("Nord"));
            SaveScreenshot(sheet.get(), QStringLiteral("sheet-combo-editor"));
        }
        key(Qt::Key_Escape);
    }
    // Entries differing only in case complete each other without end unless stopped.
    sheet->EditItems = QStringLiteral("ab,AB,Ab");
    type(QStringLiteral("a"));
    EXPECT_EQ(sheet->Cmb_Edit()->currentText().toLower(), QStringLiteral("ab"));
    key(Qt::Key_Return);
    EXPECT_EQ(sheet->ListItems(1)->Text().toLower(), QStringLiteral("ab"));
}

TEST_F(SheetEditTest, TheEditedRowGetsTheValue)
{
    // A click on another row saves into the row being edited, then selects the new one.
    rows("singleselect edit", 3);
    key(Qt::Key_F2);
    type(QStringLiteral("eins"));
    click(InText, middleOf(3));
    EXPECT_EQ(sheet->ListItems(1)->Text(), QStringLiteral("eins"));
    EXPECT_EQ(sheet->SelectedIndex(), 3);
    EXPECT_EQ(events(), QStringLiteral("IsEditable(1,0) EditStarted EditSaved Click"));

    // In a multi list the selection is cleared before the new row is set; the value still reaches its row.
    const char* moves[] = {"click", "down"};
    for (const char* move : moves) {
        rows("multiselect edit", 3);
        key(Qt::Key_F2);
        type(QStringLiteral("zwei"));
        if (QByteArray(move) == "click")
            click(InText, middleOf(2));
        else
            key(Qt::Key_Down);
        EXPECT_EQ(sheet->ListItems(1)->Text(), QStringLiteral("zwei")) << move;
        EXPECT_EQ(log.count(QStringLiteral("EditSaved")), 1) << move;
    }

    // A host may move the edit to another row or cell in IsEditable.
    rows("singleselect edit selectcolumn", 3);
    onIsEditable = [](qint32& row, qint16& col, bool&) {
        row = 3;
        col = 2;
    };
    key(Qt::Key_F2);
    EXPECT_EQ(sheet->Cmb_Edit()->isVisibleTo(sheet->P_Edit()), false);
    EXPECT_EQ(sheet->T_Edit()->toPlainText(), QStringLiteral("b3"));
    EXPECT_EQ(sheet->P_Edit()->geometry().left(), SheetSurface::px(sheet->GetColumnData(2)->x1));
    type(QStringLiteral("drei"));
    key(Qt::Key_Return);
    EXPECT_EQ(sheet->ListItems(3)->Text(), QStringLiteral("a3\tdrei\t"));
    // A row removed while its edit is open gets nothing, and nothing is reported saved.
    onIsEditable = nullptr;
    sheet->setSelectedIndex(1);
    key(Qt::Key_F2);
    sheet->RemoveItem(1);
    events();
    sheet->SaveEdit();
    EXPECT_FALSE(sheet->EditMode());
    EXPECT_EQ(events(), QString());
}

TEST_F(SheetEditTest, LightEditSlots)
{
    sheet->setColumns(QStringLiteral("Name:*"));
    sheet->setFlags(QStringLiteral("singleselect lightedit"));
    sheet->AddItem(QStringLiteral("Ordner"), QString(), 0, false);
    sheet->AddItem(QStringLiteral("Unterordner"), QString(), 1, false);
    sheet->AddItem(QStringLiteral("Datei"), QString(), 0, false);
    sheet->setSelectedIndex(3);

    // Which slots the host's answer shows (slot 1 follows the selected childless row).
    const struct
    {
        qint16 modus;
        bool slot0;
        bool slot1;
    } answers[] = {{3, true, true}, {1, true, false}, {2, false, true}, {0, false, false}};
    for (const auto& a : answers) {
        lightEditModus = a.modus;
        sheet->Refresh();
        EXPECT_EQ(sheet->LightEditSlot(0).top >= 0, a.slot0) << a.modus;
        EXPECT_EQ(sheet->LightEditSlot(1).top >= 0, a.slot1) << a.modus;
    }
    lightEditModus = 3;
    sheet->Refresh();
    // Slot 1 lies right under the selected row, slot 0 after it, both one text line high.
    const auto s1 = sheet->LightEditSlot(1);
    const auto s0 = sheet->LightEditSlot(0);
    EXPECT_EQ(s1.top, sheet->ListItems(3)->y2());
    EXPECT_EQ(s0.top, s1.top + static_cast<qint32>(std::nearbyint(sheet->RowFactor() * sheet->LineHeight())));
    // One pixel right of the depth's indent, on whole pixels.
    EXPECT_EQ(s1.left, 24 * Px);
    EXPECT_EQ(pixel(s1.left + 10 * Px, (s1.top + s1.bottom) / 2), QColor(255, 255, 255));
    EXPECT_EQ(pixel(s1.split, (s1.top + s1.bottom) / 2), QColor(224, 224, 224));

    // Text typed into a slot's field goes out with Enter; 0 and negative numbers go nowhere.
    const struct
    {
        const char* typed;
        const char* expected;
    } texts[] = {
        {"Neu", "EditStarted DropTreeEdit(Neu,0,-1)"},
        {"", "EditStarted DropTreeEdit(,0,-1)"},
        {"0", "EditStarted"},
        {"-3", "EditStarted"},
    };
    for (const auto& t : texts) {
        events();
        const auto slot = sheet->LightEditSlot(0);
        click(slot.left + 300, (slot.top + slot.bottom) / 2);
        ASSERT_TRUE(sheet->EditMode()) << t.typed;
        EXPECT_EQ(sheet->P_Edit()->geometry().left(), SheetSurface::px(slot.left));
        type(QString::fromLatin1(t.typed));
        if (QByteArray(t.typed) == "Neu")
            SaveScreenshot(sheet.get(), QStringLiteral("sheet-light-edit"));
        key(Qt::Key_Return);
        EXPECT_EQ(events(), QString::fromLatin1(t.expected)) << t.typed;
        EXPECT_EQ(sheet->SelectedIndex(), 3) << "a slot press selects nothing";
    }
    // The field's lower left corner in the control's coordinates.
    EXPECT_EQ(dropX, sheet->Picture1()->x() * Px + s0.left);
    EXPECT_EQ(dropY, sheet->Picture1()->y() * Px + s0.bottom);

    // Slot 1's button under a selected row: the row opens and the new entry belongs after its subtree.
    sheet->setSelectedIndex(1);
    lightEditModus = 3;
    sheet->SendDropTreeEdit(QString(), 1);
    EXPECT_EQ(events(), QStringLiteral("Click DropTreeEdit(,1,3)"));
    EXPECT_TRUE(sheet->ListItems(1)->Expanded);
    sheet->Refresh();
    const auto button = sheet->LightEditSlot(1);
    ASSERT_GE(button.top, 0);
    click((button.split + button.right) / 2, (button.top + button.bottom) / 2);
    EXPECT_EQ(events(), QStringLiteral("DropTreeEdit(,1,3)"));
    // A slot that does not exist is ignored.
    sheet->SendDropTreeEdit(QStringLiteral("x"), 5);
    EXPECT_EQ(events(), QString());

    // No slots while two rows are selected.
    sheet->setFlags(QStringLiteral("multiselect lightedit"));
    sheet->setSelectedIndex(3);
    sheet->Refresh();
    EXPECT_EQ(sheet->LightEditSlot(0).top, -1);
    EXPECT_EQ(sheet->LightEditSlot(1).top, -1);
}

} // namespace
