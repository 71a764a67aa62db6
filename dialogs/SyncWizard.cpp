/*
 * Builds the wizard's widgets, pages and signal connections; what the handlers do with them is
 * defined outside this block. The constructor creates the widgets of the hand-made pages, then
 * buildPages puts them into one QWidget per page, registers each page under its number in Register
 * and stacks it in Pages. Only then does arrangeForm place the stack, the left column and the
 * bottom buttons in the dialog, and connectPages wires the shared handlers. The mode and location
 * type buttons are the exception: they are connected while their pages are built, so their
 * handlers already run during construction. Two members steer the handlers: m_parsing marks
 * changes made by code, m_locationEdited records that the user touched the location.
 */
#include "dialogs/SyncWizard.h"

#include "base/StdRes.h"
#include "controls/draw/vuskIcon.h"
#include "controls/vuskButton.h"
#include "dialogs/Forms.h"
#include "dialogs/SyncProxy.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The label has no parent yet; the layout that receives it passes it to the page. Word wrap is on
// because the pages have a fixed width and a long text could not widen them.
QLabel* label(const QString& text, bool bold = false)
{
    auto* l = new QLabel(text);
    l->setWordWrap(true);
    return bold ? Forms::Bold(l) : l;
}

// Unlike label(), this one does not wrap, so an example path stays on one line.
QLabel* example(const QString& text)
{
    auto* l = new QLabel(text);
    l->setStyleSheet(QStringLiteral("color: gray;"));
    return l;
}

// A line with a box and its "..." button.
QHBoxLayout* boxWithPicker(QLineEdit* box, vuskButton* picker)
{
    // The button keeps its size and the box has stretch 1, so the box takes all the remaining
    // width of the row.
    picker->setFixedSize(25, 21);
    // Created without a parent: the caller must add the row to a page's layout, which then owns it
    // and gives both widgets their parent.
    auto* row = new QHBoxLayout;
    row->addWidget(box, 1);
    row->addWidget(picker);
    return row;
}

} // namespace

// Members are initialised in the order of their declaration in the header, not of this list.
// menu_pwdpopup must therefore stay declared before menu_pwd1 and menu_pwd2, which are made by
// calling addAction on it. Most widgets start without a parent and get one when their layout is
// installed. The arrays vuskButton1, Option1 and Option_Typ hold null pointers until the build
// methods fill them.
SyncWizard::SyncWizard(QWidget* owner)
    : QDialog(owner)
    , Picture1(new QLabel)
    , PictureLogo(new QLabel)
    , Pages(new QStackedWidget)
    , vuskButton_Cancel(Forms::Button(Forms::Text(QStringLiteral("Abbrechen"), 2007), QStringLiteral("22")))
    , vuskButton_Prev(Forms::Button(Forms::Text(QStringLiteral("zurück"), 2030), QStringLiteral("2")))
    , vuskButton_Next(Forms::Button(Forms::Text(QStringLiteral("weiter"), 2029), QStringLiteral("1")))
    , Label13(label(Forms::Text(QStringLiteral("Bitte geben Sie eine Bezeichnung für diese Konfiguration ein:"), 1166)))
    , T_Name(new QLineEdit)
    , Label8(label(Forms::Text(
          QStringLiteral("Die Bezeichnung dient lediglich zur Kennzeichnung innerhalb des Tandrels."), 1091)))
    , Label3(label(Forms::Text(QStringLiteral("Verzeichnis 1:"), 2037, QStringLiteral(" 1:"))))
    , T_Verz1(new QLineEdit)
    , vuskButton3(Forms::Button(QStringLiteral("..."), QString()))
    , Label16(label(Forms::Text(QStringLiteral("Verzeichnis 2:"), 2037, QStringLiteral(" 2:"))))
    , T_Verz2(new QLineEdit)
    , vuskButton4(Forms::Button(QStringLiteral("..."), QString()))
    , ComboWeb(new QComboBox)
    , LabelServer(label(Forms::Text(QStringLiteral("Verzeichnis-Pfad:"), 1100), true))
    , T_Url(new QLineEdit)
    , T_Url2(new QPlainTextEdit)
    , vuskButton2(Forms::Button(QStringLiteral("..."), QString()))
    , Check_Proxy(new QCheckBox(Forms::Text(QStringLiteral("Proxy"), 2022)))
    , L_Url1(example(QString()))
    , L_Url2(example(QString()))
    , LabelAuth(label(Forms::Text(QStringLiteral("Authentifizierung:"), 1026, QStringLiteral(":")), true))
    , L_Auth1(label(Forms::Text(QStringLiteral("Benutzer:"), 1031, QStringLiteral(":"))))
    , T_AuthUser(new QLineEdit)
    , Check_AuthUser(new QCheckBox(Forms::Text(QStringLiteral("Abfrage"), 1015)))
    , L_Auth2(label(Forms::Text(QStringLiteral("Passwort:"), 1063, QStringLiteral(":"))))
    , T_AuthPwd(new QLineEdit)
    , Check_AuthPwd(new QCheckBox(Forms::Text(QStringLiteral("Abfrage"), 1015)))
    , vuskButton_Test(Forms::Button(Forms::Text(QStringLiteral("Test Verbindung..."), 1074, QStringLiteral("...")),
                                    QStringLiteral("web")))
    , Check1(new QCheckBox(Forms::Text(QStringLiteral("Komprimierung der Daten"), 1047)))
    , Check2(new QCheckBox(Forms::Text(QStringLiteral("Verschlüsselung der Daten"), 1077)))
    , Check3(new QCheckBox(Forms::Text(QStringLiteral("Versionierung der Daten"), 1079)))
    , Check4(new QCheckBox(Forms::Text(QStringLiteral("Nur lesender Zugriff auf den Sync-Folder"), 2004)))
    , Check5(new QCheckBox(Forms::Text(QStringLiteral("Nur schreibender Zugriff auf den Sync-Folder"), 2005)))
    , C_PwdMenu(new QToolButton)
    , vuskButton_Spez(Forms::Button(Forms::Text(QStringLiteral("spezielle Optionen..."), 1073, QStringLiteral("...")),
                                    QStringLiteral("20")))
    , menu_pwdpopup(new QMenu(this))
    , menu_pwd1(menu_pwdpopup->addAction(Forms::Text(QStringLiteral("Schlüssel bei jeder Sitzung abfragen"), 9011)))
    , menu_pwd2(menu_pwdpopup->addAction(Forms::Text(QStringLiteral("Schlüssel speichern"), 9012)))
{
    setWindowTitle(Forms::Text(QStringLiteral("Assistent"), 1025));
    buildPages();
    // Document and flags are emptied after buildPages, not before: modeChosen and
    // locationTypeChosen have already run while the pages were built, and nothing they may have
    // left here should remain in a new configuration.
    syncdoc.Clear();
    m_flags.setFlags(QString());
    // A new configuration starts with compression ticked, the other data options are not set here.
    Check1->setChecked(true);
    ShowPage(1);
}

// Defaulted here and not in the header because m_proxyDialog is a unique_ptr to SyncProxy, which
// the header only declares. Deleting it needs the complete type from dialogs/SyncProxy.h.
SyncWizard::~SyncWizard() = default;

// The order matters. The navigation column is returned as a layout without parent and must reach
// arrangeForm, which puts it into the form. connectPages comes last, so box changes made during
// building do not reach the handlers it wires.
void SyncWizard::buildPages()
{
    buildHeader();
    QVBoxLayout* left = buildNavigation();
    QWidget* page1 = buildModePage();
    QWidget* page2 = buildNamePage();
    QWidget* page0 = buildFoldersPage();
    QWidget* page3 = buildLocationTypePage();
    QWidget* page4 = buildLocationPage();
    QWidget* page5 = buildOptionsPage();
    // Added in ascending order, so for 0 to 5 the index in the stack equals the page number.
    // Register is keyed by number because the template pages are numbered from 100 and cannot
    // match a stack index.
    const std::pair<int, QWidget*> pages[] = {{0, page0}, {1, page1}, {2, page2}, {3, page3}, {4, page4}, {5, page5}};
    for (const auto& [number, page] : pages) {
        Register.insert(number, page);
        Pages->addWidget(page);
    }
    buildTemplatePages();
    arrangeForm(left);
    connectPages();
}

// Header strip over the pages, in the colour of an inactive title bar.
void SyncWizard::buildHeader()
{
    Picture1->setFixedHeight(25);
    // A label normally paints no background of its own; without the automatic fill the Window
    // colour set below would not show.
    Picture1->setAutoFillBackground(true);
    // palette() and font() give values to copy, so the changes take effect only through setPalette
    // and setFont below.
    QPalette strip = Picture1->palette();
    strip.setColor(QPalette::Window, palette().color(QPalette::Inactive, QPalette::Highlight));
    strip.setColor(QPalette::WindowText, Qt::white);
    Picture1->setPalette(strip);
    QFont stripFont = Picture1->font();
    stripFont.setPointSize(12);
    stripFont.setBold(true);
    Picture1->setFont(stripFont);
    Picture1->setContentsMargins(10, 0, 0, 0);
}

// Left: the picture of a new configuration, or the navigation of the properties.
QVBoxLayout* SyncWizard::buildNavigation()
{
    auto* left = new QVBoxLayout;
    // scaled() ignores the aspect ratio by default, so an icon that is not square would be
    // stretched to 64 by 64. The width of 130 set next is also that of the navigation buttons, so
    // the column stays equally wide whichever of them is visible.
    PictureLogo->setPixmap(QPixmap::fromImage(vuskIcon().GetIcon(QStringLiteral("sync")).scaled(64, 64)));
    PictureLogo->setFixedWidth(130);
    PictureLogo->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    left->addWidget(PictureLogo);
    // Element 0 is a filler, so that the index of a caption is also the number of its button and
    // of its page: 3 is "Verzeichnis-Typ", button 3 and page 3.
    const std::array<QString, 6> navigation = {QString(),
                                               Forms::Text(QStringLiteral("Typ"), 2027),
                                               Forms::Text(QStringLiteral("Name"), 2018),
                                               Forms::Text(QStringLiteral("Verzeichnis-Typ"), 2002),
                                               Forms::Text(QStringLiteral("Verzeichnis-Details"), 1087),
                                               Forms::Text(QStringLiteral("Optionen"), 2021)};
    for (int i = 1; i <= 5; ++i) {
        vuskButton1[i] = Forms::Button(navigation[i], QString());
        vuskButton1[i]->setFixedWidth(130);
        // Hidden explicitly, so showing the dialog does not bring the button up; it needs its own
        // show().
        vuskButton1[i]->hide();
        left->addWidget(vuskButton1[i]);
        // i is captured by value, since the loop variable is gone when the click comes.
        connect(vuskButton1[i], &vuskButton::Click, this, [this, i] { navigate(i); });
    }
    left->addStretch();
    return left;
}

// Page 1: the mode.
QWidget* SyncWizard::buildModePage()
{
    auto* page = new QWidget;
    auto* modes = new QVBoxLayout(page);
    const struct
    {
        // The position in Option1, which is not the order on the page: "Pellvar (direkt)" stands
        // second but is Option1[4]. It is one less than the mode number listed in the header,
        // there 5 for the direct synchronisation.
        int index;
        const char* caption;
        qint16 text;
        const char* line;
        bool bold;
    } modeRows[] = {
        {0,
         "Pellvar (asynchron)",
         1115,
         "Ablage von Daten zum asynchronen Daten-Austausch  (auf MemoryStick, im Internet, ..).",
         true},
        {4, "Pellvar (direkt)", 1114, "Direkter Daten-Austausch von zwei Verzeichnissen im lokalen Netz.", true},
        {1, "Galdern", 1061, "Ablage von Daten zur Datensicherung (Backup/Restore).", true},
        {2, "Brannock (manueller Zugriff auf das Sync-Verzeichnis)", 1113, nullptr, false},
        {3, "Online-Aktualisierung (Plauvin von Programmmen u.a.)", 1112, nullptr, false},
    };
    // Text numbers of the explaining lines, taken in the order in which lines appear, not by row
    // or index. The three rows with a line get 1117, 1116 and 1101; rows without one do not
    // advance lineNumber, so the zeros are not reached. A line added to an earlier row shifts the
    // numbers of the later ones, so this array must change along with it.
    const std::array<qint16, 5> lineTexts = {1117, 1116, 1101, 0, 0};
    int lineNumber = 0;
    for (const auto& row : modeRows) {
        auto* option = new QRadioButton(Forms::Text(QString::fromUtf8(row.caption), row.text));
        if (row.bold)
            Forms::Bold(option);
        Option1[row.index] = option;
        modes->addWidget(option);
        if (row.line) {
            auto* line = label(Forms::Text(QString::fromUtf8(row.line), lineTexts[lineNumber++]));
            line->setContentsMargins(20, 0, 0, 4);
            modes->addWidget(line);
        }
        // Choosing a mode emits toggled twice, once for the button that goes off and once for the
        // one that goes on. The test for on makes modeChosen run once per change.
        connect(option, &QRadioButton::toggled, this, [this, index = row.index](bool on) {
            if (on)
                modeChosen(index);
        });
    }
    modes->addStretch();
    // The connections above are live, so this already calls modeChosen(0). At this moment Register
    // is empty, Option_Typ holds null pointers and the later pages have no layout; modeChosen must
    // cope with that.
    Option1[0]->setChecked(true);
    return page;
}

// Page 2: the name.
QWidget* SyncWizard::buildNamePage()
{
    auto* page = new QWidget;
    auto* name = new QVBoxLayout(page);
    name->addWidget(Label13);
    name->addWidget(T_Name);
    name->addWidget(Label8);
    name->addStretch();
    // With a buddy, a shortcut marked by "&" in the label's text moves the focus to the box.
    Label13->setBuddy(T_Name);
    return page;
}

// Page 0: the two folders of a direct synchronisation.
QWidget* SyncWizard::buildFoldersPage()
{
    auto* page = new QWidget;
    auto* folders = new QVBoxLayout(page);
    folders->addWidget(Label3);
    folders->addLayout(boxWithPicker(T_Verz1, vuskButton3));
    folders->addWidget(example(Forms::Text(QStringLiteral("/home/anna/verzeichnis1/"), 1111)));
    folders->addWidget(example(Forms::Text(QStringLiteral("/mnt/freigabe/verzeichnis1/"), 1110)));
    folders->addSpacing(12);
    folders->addWidget(Label16);
    folders->addLayout(boxWithPicker(T_Verz2, vuskButton4));
    folders->addWidget(example(Forms::Text(QStringLiteral("/home/anna/verzeichnis2/"), 1109)));
    folders->addWidget(example(Forms::Text(QStringLiteral("/mnt/freigabe/verzeichnis2/"), 1108)));
    folders->addStretch();
    Label3->setBuddy(T_Verz1);
    Label16->setBuddy(T_Verz2);
    return page;
}

// Page 3: the location type.
QWidget* SyncWizard::buildLocationTypePage()
{
    auto* page = new QWidget;
    auto* types = new QVBoxLayout(page);
    types->addWidget(
        label(Forms::Text(QStringLiteral("Bitte geben Sie an, wo sich Ihr Austausch-Verzeichnis befindet:"), 1099)));
    const struct
    {
        const char* caption;
        qint16 text;
        const char* line;
        qint16 lineText;
        bool bold;
    } typeRows[] = {
        {"lokales Laufwerk / USB-MemoryStick",
         1096,
         "Das Austauschverzeichnis ist ein lokales Verzeichnis: /home, /media, ...",
         1098,
         true},
        {"im lokalen Netzwerk (LAN)", 1095, "Das Austauschverzeichnis liegt im Netzwerk: /mnt/freigabe", 1097, true},
        {"im Internet: Ftp-Verzeichnis", 1094, nullptr, 0, true},
        {"im Internet: Web-Verzeichnis", 1093, nullptr, 0, true},
        {"Mehrere Quellen (nur Spezialfall)", 1092, nullptr, 0, false},
    };
    // i is at once the row of the table and the index in Option_Typ, and the web row is recognised
    // below by i == 3. Reordering the table means adapting that test and every use of Option_Typ
    // by index.
    for (int i = 0; i < 5; ++i) {
        Option_Typ[i] = new QRadioButton(Forms::Text(QString::fromUtf8(typeRows[i].caption), typeRows[i].text));
        if (typeRows[i].bold)
            Forms::Bold(Option_Typ[i]);
        types->addWidget(Option_Typ[i]);
        if (typeRows[i].line) {
            // The examples are paths: the line may break before one, never inside it after a "/".
            QString text = Forms::Text(QString::fromUtf8(typeRows[i].line), typeRows[i].lineText);
            // Puts a word joiner (U+2060), which is invisible and forbids a break, after each "/"
            // that a non-space follows. In "Netzwerk: /mnt/freigabe" both slashes get one, while
            // the space before the path remains a place to break. The lookahead does not consume
            // the next character, so of two slashes in a row both are tested. The changed text is
            // for display only, as it no longer equals the path.
            text.replace(QRegularExpression(QStringLiteral("/(?=\\S)")), QStringLiteral("/\u2060"));
            auto* line = label(text);
            line->setContentsMargins(20, 0, 0, 4);
            types->addWidget(line);
        }
        // The choice of web access belongs to the button just added, so it goes directly below it,
        // indented by 20 like the explaining lines.
        if (i == 3) {
            auto* web = new QHBoxLayout;
            web->addSpacing(20);
            web->addWidget(ComboWeb, 1);
            types->addLayout(web);
        }
        // As with the modes, only the button that goes on counts. While m_parsing is set the
        // change comes from code filling the fields and must not be taken for a choice by the
        // user.
        connect(Option_Typ[i], &QRadioButton::toggled, this, [this](bool on) {
            if (on && !m_parsing)
                locationTypeChosen();
        });
    }
    types->addStretch();
    // Already connected and m_parsing is false, so this runs locationTypeChosen during
    // construction. ComboWeb is still empty then and page 4 has no layout yet.
    Option_Typ[0]->setChecked(true);
    for (qint16 text = 3373; text <= 3376; ++text)
        ComboWeb->addItem(StdRes::GetText(text));
    ComboWeb->setEnabled(false);
    // activated is emitted only when the user picks an entry, also when it is the same one again.
    // Filling the list above therefore does not call locationTypeChosen.
    connect(ComboWeb, &QComboBox::activated, this, [this] {
        if (!m_parsing)
            locationTypeChosen();
    });
    return page;
}

// Page 4: the location details.
QWidget* SyncWizard::buildLocationPage()
{
    auto* page = new QWidget;
    auto* details = new QGridLayout(page);
    details->addWidget(
        label(Forms::Text(QStringLiteral("Bitte geben Sie an, wo sich Ihr Austausch-Verzeichnis befindet:"), 1099)),
        0,
        0,
        1,
        4);
    details->addWidget(LabelServer, 1, 0, 1, 3);
    details->addWidget(Check_Proxy, 1, 3);
    details->addLayout(boxWithPicker(T_Url, vuskButton2), 2, 0, 1, 4);
    // The one-line box and this multi-line box have a row each. A hidden widget takes no room in
    // the grid, so the one not in use leaves no gap.
    details->addWidget(T_Url2, 3, 0, 1, 4);
    details->addWidget(L_Url1, 4, 0, 1, 4);
    details->addWidget(L_Url2, 5, 0, 1, 4);
    details->addWidget(LabelAuth, 6, 0, 1, 4);
    details->addWidget(L_Auth1, 7, 0);
    details->addWidget(T_AuthUser, 7, 1, 1, 2);
    details->addWidget(Check_AuthUser, 7, 3);
    details->addWidget(L_Auth2, 8, 0);
    details->addWidget(T_AuthPwd, 8, 1, 1, 2);
    details->addWidget(Check_AuthPwd, 8, 3);
    details->addWidget(vuskButton_Test, 9, 2, 1, 2, Qt::AlignRight);
    // Row 10 is empty and takes all spare height, so rows 0 to 9 stay together at the top. A new
    // row at the bottom must move this stretch further down.
    details->setRowStretch(10, 1);
    vuskButton_Test->setFixedWidth(150);
    T_AuthPwd->setEchoMode(QLineEdit::Password);
    // Without wrapping, a long entry scrolls sideways and each visible row is exactly one line of
    // the text.
    T_Url2->setLineWrapMode(QPlainTextEdit::NoWrap);
    T_Url2->setFixedHeight(90);
    T_Url2->hide();
    vuskButton2->hide();
    LabelServer->setBuddy(T_Url);
    L_Auth1->setBuddy(T_AuthUser);
    L_Auth2->setBuddy(T_AuthPwd);
    return page;
}

// Page 5: the data options.
QWidget* SyncWizard::buildOptionsPage()
{
    auto* page = new QWidget;
    auto* options = new QGridLayout(page);
    // Each call fills two grid rows, the box in row and its text in row + 1. The calls therefore
    // use 0, 2 and 4, and the next free row is 6, where Check4 goes. The box takes only column 0,
    // which leaves column 1 beside it free for the key menu button in row 2.
    const auto explained = [options](int row, QCheckBox* box, const QString& text) {
        Forms::Bold(box);
        options->addWidget(box, row, 0);
        auto* line = label(text);
        line->setContentsMargins(20, 0, 0, 4);
        options->addWidget(line, row + 1, 0, 1, 2);
    };
    explained(
        0, Check1, Forms::Text(QStringLiteral("Komprimiert die Daten im ZIP-Format (spart Speicherplatz)"), 1090));
    explained(2, Check2, Forms::Text(QStringLiteral("Verschlüsselt die Daten mit 128-Bit (Passwort-geschützt)"), 1089));
    explained(4, Check3, Forms::Text(QStringLiteral("Ermöglicht die Speicherung von mehreren Versionsständen"), 1088));
    options->addWidget(C_PwdMenu, 2, 1, Qt::AlignRight);
    options->addWidget(Check4, 6, 0, 1, 2);
    options->addWidget(Check5, 7, 0, 1, 2);
    options->addWidget(vuskButton_Spez, 8, 0, 1, 2, Qt::AlignRight);
    options->setRowStretch(9, 1);
    vuskButton_Spez->setFixedWidth(150);
    C_PwdMenu->setArrowType(Qt::DownArrow);
    C_PwdMenu->setFixedSize(20, 20);
    // A tool button by default takes the focus only by Tab; this lets a click move the focus to it
    // as well.
    C_PwdMenu->setFocusPolicy(Qt::StrongFocus);
    menu_pwd1->setCheckable(true);
    menu_pwd2->setCheckable(true);
    return page;
}

// The pages right of the navigation, the buttons below.
void SyncWizard::arrangeForm(QVBoxLayout* left)
{
    auto* right = new QVBoxLayout;
    right->addWidget(Picture1);
    right->addWidget(Pages, 1);
    auto* middle = new QHBoxLayout;
    middle->addLayout(left);
    middle->addLayout(right, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(vuskButton_Cancel);
    bottom->addWidget(vuskButton_Prev);
    bottom->addWidget(vuskButton_Next);
    // Passing the dialog as parent installs the layout. The widgets in the nested layouts become
    // children of the dialog when these are added, so they are deleted with it.
    auto* form = new QVBoxLayout(this);
    form->addLayout(middle, 1);
    form->addLayout(bottom);
    // One size for all pages, so the form does not jump when the page changes. New content on a
    // page has to fit into 400 by 300.
    Pages->setFixedSize(400, 300);
    Forms::FixedDialog(this);
    vuskButton_Next->setDefault(true);
    vuskButton_Cancel->setCancel(true);
}

void SyncWizard::connectPages()
{
    connect(vuskButton_Next, &vuskButton::Click, this, &SyncWizard::nextClicked);
    connect(vuskButton_Prev, &vuskButton::Click, this, &SyncWizard::prevClicked);
    connect(vuskButton_Cancel, &vuskButton::Click, this, [this] { reject(); });
    connect(vuskButton2, &vuskButton::Click, this, [this] { pickFolder(T_Url); });
    connect(vuskButton3, &vuskButton::Click, this, [this] { pickFolder(T_Verz1); });
    connect(vuskButton4, &vuskButton::Click, this, [this] { pickFolder(T_Verz2); });
    // A ticked box means that the value is asked for, so the field beside it is locked. toggled
    // also fires when code sets the box: during parsing m_locationEdited keeps its value,
    // otherwise it becomes true. Once true it is not reset here. An unparsed location may be given
    // back unchanged only while this flag is false.
    connect(Check_AuthUser, &QCheckBox::toggled, this, [this](bool on) {
        T_AuthUser->setEnabled(!on);
        m_locationEdited = m_locationEdited || !m_parsing;
    });
    connect(Check_AuthPwd, &QCheckBox::toggled, this, [this](bool on) {
        T_AuthPwd->setEnabled(!on);
        m_locationEdited = m_locationEdited || !m_parsing;
    });
    // textEdited reports typing by the user but not setText, so no test of m_parsing is needed.
    // Code that changes one of these boxes on the user's behalf has to set m_locationEdited
    // itself.
    for (QLineEdit* box : {T_Url, T_AuthUser, T_AuthPwd, T_Verz1}) {
        connect(box, &QLineEdit::textEdited, this, [this] { m_locationEdited = true; });
    }
    // QPlainTextEdit has no textEdited signal. textChanged also fires when code sets the text,
    // hence the test of m_parsing.
    connect(T_Url2, &QPlainTextEdit::textChanged, this, [this] { m_locationEdited = m_locationEdited || !m_parsing; });
    connect(Check_Proxy, &QCheckBox::toggled, this, &SyncWizard::proxyClicked);
    connect(vuskButton_Test, &vuskButton::Click, this, &SyncWizard::connectionTest);
    // toggled, unlike clicked, also fires when code changes the box, so this handler and the two
    // below run then too.
    connect(Check3, &QCheckBox::toggled, this, &SyncWizard::versioningClicked);
    // One handler serves both boxes, with the one that changed passed first. If it changes the
    // other box, that box's toggled calls it again with the roles exchanged.
    connect(Check4, &QCheckBox::toggled, this, [this] { readonlyClicked(Check4, Check5); });
    connect(Check5, &QCheckBox::toggled, this, [this] { readonlyClicked(Check5, Check4); });
    connect(C_PwdMenu, &QToolButton::clicked, this, &SyncWizard::showKeyMenu);
    // Asking for the key in each session means that none may stay in the document, so the saved
    // one is dropped. triggered is not emitted by setChecked, so setting the check marks from code
    // leaves the key alone.
    connect(menu_pwd1, &QAction::triggered, this, [this] { syncdoc.SavedKey.clear(); });
    connect(menu_pwd2, &QAction::triggered, this, &SyncWizard::storeKey);
    connect(vuskButton_Spez, &vuskButton::Click, this, &SyncWizard::specialOptions);
    // Leaving a box completes what was typed.
    T_Url->installEventFilter(this);
    // eventFilter sees every event of these boxes before the box does. It must let through what it
    // does not handle, otherwise typing and painting stop working.
    T_Verz1->installEventFilter(this);
    T_Verz2->installEventFilter(this);
}
