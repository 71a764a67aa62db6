/*
 * Edits which documents a synchronisation covers: one list of rules for what to include (index 0),
 * one for what to exclude (index 1), and a check box for subfolders. Both lists share the same
 * code, with the index telling them apart. A row shows the readable text of a rule and keeps the
 * rule itself in its Tag; setInclude and setExclude split a text into rows, and Include and
 * Exclude join the Tags again. add and edit open vuskUmfangForm for a single rule and emit
 * EditorClosed afterwards. Positions are calculated in twips by Arrange and applied in pixels by
 * resizeEvent.
 */
#include "dialogs/vuskUmfang.h"

#include "base/Prompter.h"
#include "base/StdModulText.h"
#include "controls/draw/OleColor.h"
#include "controls/sheet/vuskSheet.h"
#include "controls/vuskButton.h"
#include "core/vuskUmfangModule.h"
#include "dialogs/Forms.h"
#include "dialogs/vuskUmfangForm.h"

#include <QCheckBox>
#include <QLabel>

#include <cmath>

namespace {

constexpr int kTwips = 15;
constexpr int kButtonWidth = 105;
constexpr int kButtonHeight = 24;

// The division cuts off fractions: 690 twips are 46 pixels, and 700 are 46 too.
QRect pixels(const QRect& twips)
{
    return QRect(twips.x() / kTwips, twips.y() / kTwips, twips.width() / kTwips, twips.height() / kTwips);
}

} // namespace

vuskUmfang::vuskUmfang(QWidget* parent)
    : QWidget(parent)
    , Check_SubPath(new QCheckBox(Forms::Text(QStringLiteral("Unterverzeichnisse einbeziehen"), 9036), this))
{
    Captions[0] = new QLabel(Forms::Text(QStringLiteral("Nicht alle, sondern nur folgende Dokumente abgleichen:"),
                                         9067,
                                         QStringLiteral(":")),
                             this);
    Captions[1] =
        new QLabel(Forms::Text(QStringLiteral("Folgende Dokumente ausschließen:"), 9066, QStringLiteral(":")), this);
    for (int i = 0; i < 2; ++i) {
        Sheets[i] = new vuskSheet(this);
        vuskButton_Add[i] =
            Forms::Button(Forms::Text(QStringLiteral("hinzufügen"), 9037), QStringLiteral("newfile"), this);
        vuskButton_Edit[i] =
            Forms::Button(Forms::Text(QStringLiteral("bearbeiten"), 9038), QStringLiteral("properties"), this);
        vuskButton_Delete[i] =
            Forms::Button(Forms::Text(QStringLiteral("löschen"), 9039), QStringLiteral("delete"), this);
        for (vuskButton* button : {vuskButton_Add[i], vuskButton_Edit[i], vuskButton_Delete[i]})
            button->setFixedSize(kButtonWidth, kButtonHeight);
        Captions[i]->setBuddy(Sheets[i]);
        // The index is captured by value, so each handler keeps the list it was made for after the
        // loop has moved on.
        connect(vuskButton_Add[i], &vuskButton::Click, this, [this, i] { add(i); });
        connect(vuskButton_Edit[i], &vuskButton::Click, this, [this, i] { edit(i); });
        connect(vuskButton_Delete[i], &vuskButton::Click, this, [this, i] { remove(i); });
        connect(Sheets[i], &vuskSheet::Click, this, [this, i] { enableButtons(i); });
        connect(Sheets[i], &vuskSheet::DblClick, this, [this, i](qint32 row, qint16) { doubleClicked(i, row); });
    }
    for (int i = 0; i < 2; ++i) {
        // The first list has no predecessor, so the call names its sheet twice; the second list
        // follows the delete button of the first.
        setTabOrder(i == 0 ? static_cast<QWidget*>(Sheets[0]) : vuskButton_Delete[0], Sheets[i]);
        setTabOrder(Sheets[i], vuskButton_Add[i]);
        setTabOrder(vuskButton_Add[i], vuskButton_Edit[i]);
        setTabOrder(vuskButton_Edit[i], vuskButton_Delete[i]);
    }
    setTabOrder(vuskButton_Delete[1], Check_SubPath);
    // The box keeps its own colour whatever the control's background.
    Check_SubPath->setAutoFillBackground(true);
    // Without this a child widget does not paint the window colour that setBackColor puts into its
    // palette.
    setAutoFillBackground(true);
    setBackColor(DefaultBackColor);
    Clear();
}

// Emptied lists have no selection, so editing and deleting are switched off, while adding stays
// possible. Subfolders are included by default.
void vuskUmfang::Clear()
{
    for (int i = 0; i < 2; ++i) {
        Sheets[i]->Clear();
        Sheets[i]->setFlags(QStringLiteral("singleselect"));
        vuskButton_Edit[i]->setEnabled(false);
        vuskButton_Delete[i]->setEnabled(false);
    }
    Check_SubPath->setChecked(true);
}

// Rows count from 1. The result has a line end after the last rule too, and is empty for an empty
// list.
QString vuskUmfang::rules(int list) const
{
    QString text;
    for (qint32 row = 1; row <= Sheets[list]->Count(); ++row)
        text += Sheets[list]->ListItems(row)->Tag + QStringLiteral("\r\n");
    return text;
}

void vuskUmfang::setRules(int list, const QString& rules)
{
    vuskSheet* sheet = Sheets[list];
    sheet->setRedraw(false);
    sheet->Clear();
    QString rest = rules;
    while (!rest.isEmpty()) {
        // GetLine takes the line it returns off rest, which is what ends the loop.
        const QString rule = StdModul::GetLine(rest);
        // The rule goes along unchanged as the Tag, because rules and edit work from it and not
        // from the displayed text.
        sheet->AddItem(vuskUmfangModule::RuleText(rule), QString(), 0, false, -1, rule);
    }
    sheet->setRedraw(true);
}

QString vuskUmfang::Include() const
{
    return rules(0);
}

void vuskUmfang::setInclude(const QString& rules)
{
    setRules(0, rules);
}

QString vuskUmfang::Exclude() const
{
    return rules(1);
}

void vuskUmfang::setExclude(const QString& rules)
{
    setRules(1, rules);
}

bool vuskUmfang::SubPath() const
{
    return Check_SubPath->isChecked();
}

void vuskUmfang::setSubPath(bool on)
{
    Check_SubPath->setChecked(on);
}

void vuskUmfang::setBackColor(qint32 colour)
{
    m_backColor = colour;
    QPalette own = palette();
    own.setColor(QPalette::Window, OleColor(colour));
    // A palette set here is handed down to the children, so the box gets a window colour of its
    // own afterwards.
    setPalette(own);
    // The box was given the palette's window colour of the system, not the control's.
    QPalette box = Check_SubPath->palette();
    box.setColor(QPalette::Window, OleColor(OleColors::ButtonFace));
    Check_SubPath->setPalette(box);
}

void vuskUmfang::add(int list)
{
    vuskUmfangForm editor(this);
    editor.Clear();
    editor.exec();
    // An empty rule is dropped even when the editor was confirmed. EditorClosed follows in either
    // case, also after cancelling.
    const QString rule = editor.rule();
    if (editor.Tag == QLatin1String("*") && !rule.isEmpty())
        Sheets[list]->AddItem(vuskUmfangModule::RuleText(rule), QString(), 0, false, -1, rule);
    Q_EMIT EditorClosed();
}

void vuskUmfang::edit(int list)
{
    vuskSheet* sheet = Sheets[list];
    // Without a selected row no editor opens, and EditorClosed is not emitted either.
    const SheetRow row = sheet->Selected();
    if (!row)
        return;
    vuskUmfangForm editor(this);
    editor.setRule(row->Tag);
    editor.exec();
    if (editor.Tag == QLatin1String("*")) {
        const QString rule = editor.rule();
        // Confirming an emptied rule deletes its row. Otherwise text and Tag are changed together,
        // so that the row keeps showing the rule it stores.
        if (rule.isEmpty()) {
            sheet->RemoveItem(sheet->SelectedIndex());
        } else {
            row->setText(vuskUmfangModule::RuleText(rule));
            row->Tag = rule;
            sheet->Refresh();
        }
        enableButtons(list);
    }
    Q_EMIT EditorClosed();
}

void vuskUmfang::doubleClicked(int list, qint32 row)
{
    // Rows count from 1, so a value of 0 or less is no row. The row is selected first because edit
    // works on the selection.
    if (row <= 0)
        return;
    Sheets[list]->setSelectedIndex(row);
    edit(list);
}

void vuskUmfang::remove(int list)
{
    if (Prompter::MsgBox(QStringLiteral("Wirklich löschen?"),
                         Prompter::Buttons::YesNo,
                         Prompter::Icon::Question,
                         QStringLiteral("Regel"),
                         2) != Prompter::Answer::Yes)
        return;
    // Relies on a selected row, which enableButtons ensures by switching the delete button off
    // without one. It runs again afterwards, as the selection can change with the removal.
    Sheets[list]->RemoveItem(Sheets[list]->SelectedIndex());
    enableButtons(list);
}

void vuskUmfang::enableButtons(int list)
{
    const bool selected = Sheets[list]->SelectedIndex() > 0;
    vuskButton_Edit[list]->setEnabled(selected);
    vuskButton_Delete[list]->setEnabled(selected);
}

// Works purely on numbers in twips and touches no widget. With a height of 3975 the rest is 3000
// and h is 1500: the first list covers 240 to 1740, the second caption starts at 1860, the second
// list covers 2100 to 3585, and the box starts at 3720.
vuskUmfang::Layout vuskUmfang::Arrange(int width, int height, int buttonWidth, int buttonHeight)
{
    // The two lists share what the captions, the box and the gaps leave (480 + 120 + 120 + 255); an odd
    // rest gives the half to the even neighbour.
    const int rest = height - 975;
    // Rounds halves to the even number: a rest of 3001 gives 1500, and 3003 gives 1502. The floor
    // is needed for a negative rest, where integer division would round towards zero: -3 gives -2.
    int h = static_cast<int>(std::floor(rest / 2.0));
    if (rest % 2 != 0 && h % 2 != 0)
        ++h;
    const int listWidth = width - buttonWidth - 120;
    const int left = width - buttonWidth;
    Layout layout;
    layout.caption[0] = QRect(0, 0, width, 240);
    layout.list[0] = QRect(0, 240, listWidth, h);
    layout.caption[1] = QRect(0, h + 360, width, 240);
    // The second list is one pixel shorter than the first.
    layout.list[1] = QRect(0, h + 600, listWidth, h - kTwips);
    layout.add[0] = QRect(left, 240, buttonWidth, buttonHeight);
    // For the first list the steps are fixed at 450, which is a button of 360 and a gap of 90; for
    // the second list they are derived from buttonHeight.
    layout.edit[0] = QRect(left, 690, buttonWidth, buttonHeight);
    layout.remove[0] = QRect(left, 1140, buttonWidth, buttonHeight);
    layout.add[1] = QRect(left, h + 600, buttonWidth, buttonHeight);
    layout.edit[1] = QRect(left, layout.add[1].y() + buttonHeight + 90, buttonWidth, buttonHeight);
    layout.remove[1] = QRect(left, layout.edit[1].y() + buttonHeight + 90, buttonWidth, buttonHeight);
    layout.subPath = QRect(0, height - 255, width, 255);
    return layout;
}

void vuskUmfang::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Pixels are turned into twips for the calculation and back when placing: a width of 400
    // pixels is 6000 twips, the lists get 6000 - 1575 - 120 = 4305, and that is 287 pixels.
    const Layout layout = Arrange(width() * kTwips, height() * kTwips, kButtonWidth * kTwips, kButtonHeight * kTwips);
    // A placement with a negative size (a very small control) is skipped; the others still go.
    const auto place = [](QWidget* widget, const QRect& twips) {
        // At a height of 60 pixels the rest is 900 - 975 = -75 and h is -38, so both lists keep
        // their former geometry while the captions and the box are still placed.
        if (twips.width() >= 0 && twips.height() >= 0)
            widget->setGeometry(pixels(twips));
    };
    for (int i = 0; i < 2; ++i) {
        place(Captions[i], layout.caption[i]);
        place(Sheets[i], layout.list[i]);
        place(vuskButton_Add[i], layout.add[i]);
        place(vuskButton_Edit[i], layout.edit[i]);
        place(vuskButton_Delete[i], layout.remove[i]);
    }
    place(Check_SubPath, layout.subPath);
}
