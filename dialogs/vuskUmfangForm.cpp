/*
 * Translates between the text of one scope rule and the state of the dialog's controls. setRule
 * starts from Clear, cuts the text into conditions and fills the matching controls; rule goes the
 * other way, reading the controls in a fixed order. Ticking or unticking a box, by the user or
 * from code, runs enableRule, which keeps the enabled states and the attribute pairs consistent.
 * The four size and age bounds go through the table from bounds(), whose order setRule depends on.
 * okClicked checks the input before it sets Tag and hides the window, while reject clears Tag, so
 * the caller must look at Tag before using rule().
 */
#include "dialogs/vuskUmfangForm.h"

#include "base/Prompter.h"
#include "base/StdModulText.h"
#include "controls/vuskButton.h"
#include "dialogs/Forms.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

const QString kBar = QStringLiteral("|");
const QString kBlank = QStringLiteral(" ");

QLabel* heading(const char* german, qint16 number)
{
    // The colon is added here, so callers pass the bare word. The literals hold umlauts ("Größe"),
    // hence the conversion from UTF-8.
    auto* label = new QLabel(Forms::Text(QString::fromUtf8(german) + u':', number, QStringLiteral(":")));
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// A comma list into a drop-down list without typing; the second entry selected.
QComboBox* unitList(const QString& words)
{
    auto* list = new QComboBox;
    QString rest = words;
    // The loop ends because GetToken takes each word off rest.
    while (!rest.isEmpty())
        list->addItem(StdModul::GetToken(rest, QStringLiteral(",")));
    // Index 1 is "KB" or "Wochen"; Clear sets the units a new rule starts with.
    list->setCurrentIndex(1);
    return list;
}

// The box takes any text; whether it is a number is checked in okClicked, and only for a ticked
// bound.
QLineEdit* numberBox()
{
    auto* box = new QLineEdit;
    box->setAlignment(Qt::AlignRight);
    box->setMaximumWidth(70);
    return box;
}

// The leading run of digits of a text.
QString leadingDigits(const QString& text)
{
    // Only the ASCII digits count, not those of other scripts: "10 KB" gives "10", "KB" gives "".
    qsizetype end = 0;
    while (end < text.size() && text.at(end) >= QLatin1Char('0') && text.at(end) <= QLatin1Char('9'))
        ++end;
    return text.left(end);
}

// The empty text needs its own test: its run of digits is as long as the text itself, namely 0,
// and would otherwise pass as a number.
bool allDigits(const QString& text)
{
    return !text.isEmpty() && leadingDigits(text).size() == text.size();
}

} // namespace

// index must lie in 0 to AttributeCount - 1; it is the same index as in Chk_Attr and Chk_AttrNot.
QChar vuskUmfangForm::AttributeLetter(int index)
{
    return QStringLiteral("ARHSPG").at(index);
}

// The controls are created without a parent; the dialog becomes their parent, and so their owner,
// once the layouts holding them are part of the form layout.
vuskUmfangForm::vuskUmfangForm(QWidget* owner)
    : QDialog(owner)
    , T_File(new QLineEdit)
    , T_Path(new QLineEdit)
    , Chk_SizeBigger(new QCheckBox(Forms::Text(QStringLiteral("größer als"), 9025)))
    , T_SizeBigger(numberBox())
    , C_SizeBigger(unitList(QStringLiteral("Bytes,KB,MB,GB")))
    , Chk_SizeSmaller(new QCheckBox(Forms::Text(QStringLiteral("kleiner als"), 9024)))
    , T_SizeSmaller(numberBox())
    , C_SizeSmaller(unitList(QStringLiteral("Bytes,KB,MB,GB")))
    , Chk_AgeOlder(new QCheckBox(Forms::Text(QStringLiteral("älter als"), 9023)))
    , T_AgeOlder(numberBox())
    , C_AgeOlder(unitList(QStringLiteral("Tage,Wochen,Monate,Jahre")))
    , Chk_AgeYounger(new QCheckBox(Forms::Text(QStringLiteral("jünger als"), 9022)))
    , T_AgeYounger(numberBox())
    , C_AgeYounger(unitList(QStringLiteral("Tage,Wochen,Monate,Jahre")))
    , vuskButton_Cancel(Forms::Button(Forms::Text(QStringLiteral("Abbrechen"), 2007), QStringLiteral("error")))
    , vuskButton_Ok(Forms::Button(Forms::Text(QStringLiteral("Ok"), 1192), QStringLiteral("ok")))
{
    // refuse uses this title for its message boxes too.
    setWindowTitle(Forms::Text(QStringLiteral("Regel"), 9021));
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    auto* form = new QVBoxLayout(this);
    form->setSpacing(4);

    form->addWidget(heading("Dokument", 9058));
    auto* fileLabel = new QLabel(Forms::Text(QStringLiteral("Dateiname (z.B. *.doc; *.xls) / EMail-Betreff:"), 9109));
    fileLabel->setBuddy(T_File);
    form->addWidget(fileLabel);
    form->addWidget(T_File);
    auto* pathLabel = new QLabel(Forms::Text(QStringLiteral("Verzeichnis-Muster / EMail-Sender+Empfänger:"), 9108));
    pathLabel->setBuddy(T_Path);
    form->addWidget(pathLabel);
    form->addWidget(T_Path);

    // Adds a heading and below it one row for each of two bounds. Column 0 is only an indent, and
    // the empty column 4 takes up the spare width so that the controls stay together on the left.
    const auto boundRows = [form](const char* german,
                                  qint16 number,
                                  QCheckBox* a,
                                  QLineEdit* na,
                                  QComboBox* ua,
                                  QCheckBox* b,
                                  QLineEdit* nb,
                                  QComboBox* ub) {
        form->addSpacing(6);
        form->addWidget(heading(german, number));
        auto* grid = new QGridLayout;
        grid->setColumnMinimumWidth(0, 16);
        int row = 0;
        for (auto [box, amount, unit] : {std::tuple{a, na, ua}, std::tuple{b, nb, ub}}) {
            grid->addWidget(box, row, 1);
            grid->addWidget(amount, row, 2);
            grid->addWidget(unit, row, 3);
            ++row;
        }
        grid->setColumnStretch(4, 1);
        form->addLayout(grid);
    };
    boundRows("Größe", 9061, Chk_SizeBigger, T_SizeBigger, C_SizeBigger, Chk_SizeSmaller, T_SizeSmaller, C_SizeSmaller);
    boundRows("Alter", 9060, Chk_AgeOlder, T_AgeOlder, C_AgeOlder, Chk_AgeYounger, T_AgeYounger, C_AgeYounger);

    form->addSpacing(6);
    form->addWidget(heading("Attribute", 9059));
    auto* attributes = new QGridLayout;
    attributes->setColumnMinimumWidth(0, 16);
    // Names and numbers stand in the order of the letters A, R, H, S, P, G. rule and setRule take
    // the index of a box as the index of its letter, so a change of order here alone would put a
    // label beside the wrong attribute.
    const char* names[AttributeCount] = {"Archiv-Attribut",
                                         "Readonly-Attribut",
                                         "Hidden-Attribut",
                                         "System-Attribut",
                                         "Prioritäts-Attribut",
                                         "Gelesen-Attribut"};
    const qint16 numbers[AttributeCount] = {9031, 9030, 9029, 9028, 9057, 9056};
    for (int i = 0; i < AttributeCount; ++i) {
        attributes->addWidget(new QLabel(Forms::Text(QString::fromUtf8(names[i]), numbers[i])), i, 1);
        Chk_Attr[i] = new QCheckBox(Forms::Text(QStringLiteral("gesetzt"), 9027));
        Chk_AttrNot[i] = new QCheckBox(Forms::Text(QStringLiteral("nicht gesetzt"), 9026));
        attributes->addWidget(Chk_Attr[i], i, 2);
        attributes->addWidget(Chk_AttrNot[i], i, 3);
    }
    attributes->setColumnStretch(4, 1);
    form->addLayout(attributes);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(vuskButton_Cancel);
    buttons->addWidget(vuskButton_Ok);
    form->addSpacing(8);
    form->addLayout(buttons);
    vuskButton_Ok->setDefault(true);
    vuskButton_Cancel->setCancel(true);
    T_File->setMinimumWidth(340);
    Forms::FixedDialog(this);
    // Comes after FixedDialog so that the close box is on whatever window flags that call leaves.
    setWindowFlag(Qt::WindowCloseButtonHint, true);

    // toggled, unlike clicked, is also raised by setChecked, so the enabled states follow when
    // setRule ticks boxes.
    for (const Bound& bound : bounds())
        connect(bound.box, &QCheckBox::toggled, this, &vuskUmfangForm::enableRule);
    for (int i = 0; i < AttributeCount; ++i) {
        connect(Chk_Attr[i], &QCheckBox::toggled, this, &vuskUmfangForm::enableRule);
        connect(Chk_AttrNot[i], &QCheckBox::toggled, this, &vuskUmfangForm::enableRule);
    }
    connect(vuskButton_Ok, &vuskButton::Click, this, &vuskUmfangForm::okClicked);
    // The close box and the Esc key reach the same override through QDialog, so each of these ways
    // out leaves Tag empty.
    connect(vuskButton_Cancel, &vuskButton::Click, this, [this] { reject(); });

    // Must come last: Clear uses all the controls, including the attribute arrays, which have no
    // valid pointers before the loop above has filled them.
    Clear();
}

// The order is a contract: setRule picks size > and size < as elements 0 and 1, age > and age < as
// 2 and 3, and rule writes the bounds in this order. The entries only point to the controls and do
// not own them.
std::array<vuskUmfangForm::Bound, 4> vuskUmfangForm::bounds() const
{
    return {Bound{Chk_SizeBigger, T_SizeBigger, C_SizeBigger, "size >"},
            Bound{Chk_SizeSmaller, T_SizeSmaller, C_SizeSmaller, "size <"},
            Bound{Chk_AgeOlder, T_AgeOlder, C_AgeOlder, "age >"},
            Bound{Chk_AgeYounger, T_AgeYounger, C_AgeYounger, "age <"}};
}

// Sets both patterns to "*" and unticks all boxes, a state for which rule() gives "". Tag is left
// as it is.
void vuskUmfangForm::Clear()
{
    T_File->setText(QStringLiteral("*"));
    T_Path->setText(QStringLiteral("*"));
    for (const Bound& bound : bounds()) {
        bound.box->setChecked(false);
        bound.number->setText(QStringLiteral("1"));
    }
    C_SizeBigger->setCurrentText(QStringLiteral("KB"));
    C_SizeSmaller->setCurrentText(QStringLiteral("KB"));
    C_AgeOlder->setCurrentText(QStringLiteral("Monate"));
    C_AgeYounger->setCurrentText(QStringLiteral("Wochen"));
    for (int i = 0; i < AttributeCount; ++i) {
        Chk_Attr[i]->setChecked(false);
        Chk_AttrNot[i]->setChecked(false);
    }
    // Needed although the boxes are connected: setChecked raises no toggle when the state stays
    // the same, so on the first call, with nothing ticked, the number and unit controls would stay
    // enabled.
    enableRule();
}

// Runs on each toggle and at the end of Clear. For a rule "attr +A|attr -A", or the same two in
// reverse order, "gesetzt" stays ticked and "nicht gesetzt" ends up unticked and disabled.
void vuskUmfangForm::enableRule()
{
    // Unticking a box from here raises its toggle again; one pass settles everything.
    if (m_enabling)
        return;
    m_enabling = true;
    for (const Bound& bound : bounds()) {
        bound.number->setEnabled(bound.box->isChecked());
        bound.unit->setEnabled(bound.box->isChecked());
    }
    // At most one box of a letter is ticked; "gesetzt" is looked at first, so it wins a rule naming both.
    for (int i = 0; i < AttributeCount; ++i) {
        if (Chk_Attr[i]->isChecked())
            Chk_AttrNot[i]->setChecked(false);
        Chk_AttrNot[i]->setEnabled(!Chk_Attr[i]->isChecked());
    }
    // After the first pass a ticked "nicht gesetzt" means that "gesetzt" is already off, so this
    // pass in effect only sets whether "gesetzt" can be used.
    for (int i = 0; i < AttributeCount; ++i) {
        if (Chk_AttrNot[i]->isChecked())
            Chk_Attr[i]->setChecked(false);
        Chk_Attr[i]->setEnabled(!Chk_AttrNot[i]->isChecked());
    }
    m_enabling = false;
}

// Each condition is added with a "|" in front, and the first one is cut off at the end. With
// "*.doc" in the file box and "size > 10 KB" ticked, text is "|doc *.doc|size > 10 KB" and the
// result "doc *.doc|size > 10 KB".
QString vuskUmfangForm::rule() const
{
    QString text;
    const auto pattern = [&text](const char* keyword, const QString& box) {
        // "*", "*.*" and an empty box put no limit on the name, so they write no condition.
        if (box != QLatin1String("*") && box != QLatin1String("*.*") && !box.isEmpty())
            text += kBar + QLatin1String(keyword) + kBlank + box;
    };
    pattern("doc", T_File->text());
    pattern("par", T_Path->text());
    for (const Bound& bound : bounds()) {
        if (bound.box->isChecked())
            text += kBar + QLatin1String(bound.condition) + kBlank + bound.number->text() + kBlank +
                    bound.unit->currentText();
    }
    for (int i = 0; i < AttributeCount; ++i) {
        if (Chk_Attr[i]->isChecked())
            text += QStringLiteral("|attr +") + AttributeLetter(i);
        if (Chk_AttrNot[i]->isChecked())
            text += QStringLiteral("|attr -") + AttributeLetter(i);
    }
    return text.mid(1);
}

// Conditions may come in any order; when one is repeated, the later pattern or bound replaces the
// earlier. "size > 10 KB" is split into the keyword "size" and the argument "> 10 KB"; the ">"
// selects element 0 of bounds(), and " 10 KB" goes to readBound.
void vuskUmfangForm::setRule(const QString& rule)
{
    Clear();
    QString rest = rule;
    while (!rest.isEmpty()) {
        QString argument = StdModul::GetToken(rest, kBar);
        const QString keyword = StdModul::GetToken(argument, kBlank);
        if (keyword == QLatin1String("doc") || keyword == QLatin1String("file") ||
            keyword == QLatin1String("subject")) {
            T_File->setText(argument);
        } else if (keyword == QLatin1String("par") || keyword == QLatin1String("path") ||
                   keyword == QLatin1String("person")) {
            T_Path->setText(argument);
        } else if (keyword == QLatin1String("size") || keyword == QLatin1String("age")) {
            const bool size = keyword == QLatin1String("size");
            const auto all = bounds();
            if (argument.startsWith(QLatin1Char('>')))
                readBound(all[size ? 0 : 2], argument.mid(1));
            else if (argument.startsWith(QLatin1Char('<')))
                readBound(all[size ? 1 : 3], argument.mid(1));
        } else if (keyword == QLatin1String("attr") && argument.size() == 2) {
            // The argument is a sign and a letter, such as "+H"; the letter's position, here 2, is
            // the index of the box. An unknown letter gives -1 and must not reach the arrays.
            const qsizetype letter = QStringLiteral("ARHSPG").indexOf(argument.at(1));
            if (letter >= 0 && argument.at(0) == QLatin1Char('+'))
                Chk_Attr[letter]->setChecked(true);
            else if (letter >= 0 && argument.at(0) == QLatin1Char('-'))
                Chk_AttrNot[letter]->setChecked(true);
        }
    }
}

// For " 10 KB" the trimmed text is "10 KB", the number "10" and the remaining " KB", trimmed
// again, the unit. An unknown or missing unit falls back to the first entry, "Bytes" or "Tage".
// Without leading digits the number box becomes empty, and okClicked then refuses it while the
// bound is ticked.
void vuskUmfangForm::readBound(const Bound& bound, const QString& argument)
{
    bound.box->setChecked(true);
    const QString text = StdModul::TrimBlanks(argument);
    const QString number = leadingDigits(text);
    bound.number->setText(number);
    const int unit = bound.unit->findText(StdModul::TrimBlanks(text.mid(number.size())), Qt::MatchExactly);
    bound.unit->setCurrentIndex(unit >= 0 ? unit : 0);
}

// Only shows the message; the dialog stays open because okClicked returns after it without hiding
// the window.
void vuskUmfangForm::refuse(const QString& text)
{
    Prompter::MsgBox(text, Prompter::Buttons::Ok, Prompter::Icon::Exclamation, windowTitle());
}

// Stops at the first box with unusable text, moves the focus there and leaves Tag and the window
// as they were.
void vuskUmfangForm::okClicked()
{
    // A "|" or a line break would end the condition there and turn the rest into another condition or
    // another rule when the list is read back.
    for (QLineEdit* box : {T_File, T_Path}) {
        const QString text = box->text();
        if (text.contains(kBar) || text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'))) {
            box->setFocus();
            refuse(QStringLiteral("Ein Muster darf kein \"|\" und keinen Zeilenumbruch enthalten."));
            return;
        }
    }
    // An empty bound reads as 0 in a run: an exclude rule "size > 0" would drop every file.
    for (const Bound& bound : bounds()) {
        // An unticked bound may hold anything, since rule() does not write it. For a ticked one
        // "", "-5", "1.5" and " 10" are refused.
        if (bound.box->isChecked() && !allDigits(bound.number->text())) {
            bound.number->setFocus();
            refuse(QStringLiteral("Bitte bei \"%1\" eine ganze Zahl angeben.").arg(bound.box->text()));
            return;
        }
    }
    // Hiding ends a running exec(), so Tag must be set before. No result code is set either here
    // or in reject, so exec() returns the same value for both and only Tag tells them apart.
    Tag = QStringLiteral("*");
    hide();
}

// The controls keep what was typed, so the next use has to begin with Clear or setRule.
void vuskUmfangForm::reject()
{
    Tag.clear();
    hide();
}
