#include "dialogs/SyncOptions.h"

#include "base/StdDialoge.h"
#include "base/StdModulFiles.h"
#include "base/StdRes.h"
#include "controls/sheet/SheetSurface.h"
#include "controls/sheet/vuskSheet.h"
#include "controls/vuskButton.h"
#include "dialogs/LinkLabel.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>

namespace {

QString T(qint16 number)
{
    return StdRes::GetText(number);
}

constexpr int kTwips = 15;
constexpr int kGap = 120 / kTwips; // 120 twips
constexpr int kListWidth = 152;
constexpr int kTop = 8;
constexpr int kHeaderHeight = 26;
constexpr int kButtonHeight = 25;

QLabel* label(const QString& text, QWidget* parent, bool wrap = false)
{
    auto* l = new QLabel(text, parent);
    l->setWordWrap(wrap);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return l;
}

void bold(QWidget* widget)
{
    QFont font = widget->font();
    font.setBold(true);
    widget->setFont(font);
}

vuskButton* button(const QString& caption, const QString& icon, QWidget* parent)
{
    auto* b = new vuskButton(parent);
    b->setCaption(caption);
    if (!icon.isEmpty())
        b->setIcon(icon);
    return b;
}

} // namespace

SyncOptions::SyncOptions(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setWindowTitle(QStringLiteral("Optionen"));

    vuskSheet1 = new vuskSheet(this);
    LabelKopf = new QLabel(this);
    LabelKopf->setAutoFillBackground(true);
    QPalette header = LabelKopf->palette();
    header.setColor(QPalette::Window, QColor(128, 128, 128));
    header.setColor(QPalette::WindowText, Qt::white);
    LabelKopf->setPalette(header);
    QFont headerFont = LabelKopf->font();
    headerFont.setPointSizeF(13.5);
    LabelKopf->setFont(headerFont);

    for (QFrame** page : {&Picture2, &Picture5, &Picture6, &Picture7, &Picture8, &Picture9}) {
        *page = new QFrame(this);
        (*page)->hide();
    }

    Check_ExtSync = new QCheckBox(QStringLiteral(".sync-Daten mit Tandrel verknüpfen"), Picture2);
    Check_ExtSync->setTristate(true);
    Check_ExtSync->move(8, 8);
    Check_ExtCrypt = new QCheckBox(QStringLiteral("Verschlüsselung/Entschlüsselung von Dateien"), Picture2);
    Check_ExtCrypt->setTristate(true);
    Check_ExtCrypt->move(8, 32);
    Label10 = label(T(3007), Picture2, true);
    QPalette grey = Label10->palette();
    grey.setColor(QPalette::WindowText, QColor(128, 128, 128));
    Label10->setPalette(grey);

    Label6 = label(QStringLiteral("Diff-Tool:"), Picture5);
    T_Diff = new QLineEdit(Picture5);
    Label6->setBuddy(T_Diff);
    vuskButton3 = button(QStringLiteral("..."), QString(), Picture5);
    Label1 = label(T(3009), Picture5, true);
    Label8 = label(QStringLiteral("Empfohlen wird das Vergleichsprogramm Meld (Debian-Paket „meld“)."), Picture5, true);
    Label7 = new LinkLabel(QString(), Picture5);

    Check_HTTPProxy = new QCheckBox(QStringLiteral("HTTP-Proxy:"), Picture6);
    bold(Check_HTTPProxy);
    Check_HTTPProxy->move(8, 8);
    Label11 = label(QStringLiteral("Server:"), Picture6);
    T_Server = new QLineEdit(Picture6);
    Label15 = label(QStringLiteral("Port:"), Picture6);
    T_Port = new QLineEdit(Picture6);
    Label14 = label(QStringLiteral("Benutzer:"), Picture6);
    T_User = new QLineEdit(Picture6);
    Label13 = label(QStringLiteral("Passwort:"), Picture6);
    T_Passwd = new QLineEdit(Picture6);
    T_Passwd->setEchoMode(QLineEdit::Password);
    const std::array<std::pair<QLabel*, QLineEdit*>, 4> proxyRows{
        {{Label11, T_Server}, {Label15, T_Port}, {Label14, T_User}, {Label13, T_Passwd}}};
    int y = 38;
    for (const auto& [caption, field] : proxyRows) {
        caption->setGeometry(26, y + 3, 80, 20);
        caption->setBuddy(field);
        field->setGeometry(110, y, field == T_Port ? 70 : 180, 22);
        y += 28;
    }

    Label12 = label(QStringLiteral("Sync-ID:"), Picture7);
    bold(Label12);
    T_ID = new QLineEdit(Picture7);
    Label12->setBuddy(T_ID);
    Label16 = label(T(3008), Picture7, true);

    Frame1 = new QGroupBox(QStringLiteral("Index-Datei aus Sync-Verzeichnis laden"), Picture8);
    Option1[0] = new QRadioButton(QStringLiteral("bei jedem Zugriff"), Frame1);
    Option1[1] = new QRadioButton(QStringLiteral("einmal pro Sitzung (Achtung bei gleichzeitigem Zugriff)"), Frame1);
    Option1[0]->setChecked(true);
    Option1[0]->move(10, 22);
    Option1[1]->move(10, 44);
    Frame2 = new QGroupBox(QStringLiteral("nach neuen Dateien suchen"), Picture8);
    Check1 = new QCheckBox(QStringLiteral("bei \"Konfiguration\""), Frame2);
    Check2 = new QCheckBox(QStringLiteral("bei \"Vorschau\""), Frame2);
    Check3 = new QCheckBox(QStringLiteral("beim Abgleich"), Frame2);
    y = 22;
    for (QCheckBox* box : {Check1, Check2, Check3}) {
        box->setChecked(true);
        box->move(10, y);
        y += 22;
    }

    Label18 = label(QStringLiteral("Sprache:"), Picture9);
    bold(Label18);
    ListSprache = new QListWidget(Picture9);
    Label18->setBuddy(ListSprache);

    vuskButton2 = button(QStringLiteral("Abbrechen"), QStringLiteral("22"), this);
    vuskButton2->setCancel(true);
    vuskButton1 = button(QStringLiteral("Ok"), QStringLiteral("24"), this);
    vuskButton1->setDefault(true);

    if (StdRes::TranslationOn()) {
        const auto colon = [](qint16 number) { return T(number) + QLatin1Char(':'); };
        setWindowTitle(T(2021));
        vuskButton2->setCaption(T(2007));
        vuskButton1->setCaption(T(1192));
        Check_HTTPProxy->setText(colon(1042));
        Label11->setText(colon(2025));
        Label15->setText(colon(1064));
        Label14->setText(colon(1031));
        Label13->setText(colon(1063));
        Frame2->setTitle(T(1059));
        Check3->setText(T(1030));
        Check2->setText(T(1028));
        Check1->setText(T(1027));
        Frame1->setTitle(T(1044));
        Option1[1]->setText(T(1037));
        Option1[0]->setText(T(1029));
        Label18->setText(colon(2006));
        Label12->setText(colon(2026));
        Label8->setText(T(1036) + QStringLiteral(": "));
        Label6->setText(colon(2012));
        Check_ExtCrypt->setText(T(1078));
        Check_ExtSync->setText(T(1014));
    }

    vuskSheet1->setFlags(QStringLiteral("singleselect alwaysselect nopulldown"));
    vuskSheet1->setColumns(T(3075) + QStringLiteral(":*"));
    for (qint16 number : {3157, 3080, 3151, 2026, 3050, 2006})
        vuskSheet1->AddItem(T(number));
    connect(vuskSheet1, &vuskSheet::Click, this, &SyncOptions::pageChosen);
    vuskSheet1->installEventFilter(this);
    vuskSheet1->Picture1()->installEventFilter(this);
    connect(Check_HTTPProxy, &QCheckBox::clicked, this, &SyncOptions::Check_HTTPProxy_Click);
    connect(vuskButton3, &vuskButton::Click, this, &SyncOptions::pickDiffProgram);
    connect(vuskButton1, &vuskButton::Click, this, [this] { answer(QStringLiteral("*")); });
    connect(vuskButton2, &vuskButton::Click, this, [this] { answer(QString()); });

    setTabOrder(vuskSheet1, Check_ExtSync);
    setTabOrder(vuskButton2, vuskButton1);

    // The designed 7350 x 4665 twips, a little wider for the longer lines of our fonts.
    resize(560, 4665 / kTwips);
    setMinimumSize(420, 300);
    vuskSheet1->setSelectedIndex(1);
    pageChosen();
    vuskSheet1->Refresh();
    Check_HTTPProxy_Click();
    vuskSheet1->setFocus();
}

int SyncOptions::currentPage() const
{
    const auto all = pages();
    for (int i = 0; i < 6; ++i) {
        if (!all[i]->isHidden())
            return i + 1;
    }
    return 0;
}

void SyncOptions::pageChosen()
{
    const qint32 row = vuskSheet1->SelectedIndex();
    if (row < 1 || row > 6)
        return;
    LabelKopf->setText(QLatin1Char(' ') + vuskSheet1->ListItems(row)->Text());
    const auto all = pages();
    for (int i = 0; i < 6; ++i)
        all[i]->setVisible(i + 1 == row);
}

void SyncOptions::Check_HTTPProxy_Click()
{
    const bool on = Check_HTTPProxy->isChecked();
    for (QLineEdit* field : {T_Server, T_Port, T_User, T_Passwd})
        field->setEnabled(on);
}

void SyncOptions::pickDiffProgram()
{
    QString folder = StdModul::ParentPath(T_Diff->text());
    const QString filter = T(3015) + QStringLiteral("|*|") + T(3238) + QStringLiteral("|*");
    const QString file =
        StdDialoge::OpenFileDialog(this, T(2012), folder, StdModul::FileName(T_Diff->text()), filter, QString());
    if (file.isEmpty())
        return;
    // With a start folder the dialog gives the name alone and the chosen folder apart.
    T_Diff->setText(folder.isEmpty() ? file : StdModul::AddSeparator(folder) + file);
}

void SyncOptions::answer(const QString& tag)
{
    Tag = tag;
    hide();
    done(tag.isEmpty() ? QDialog::Rejected : QDialog::Accepted);
}

void SyncOptions::reject()
{
    answer(QString());
}

void SyncOptions::closeEvent(QCloseEvent* event)
{
    // No close box: only "Ok" and "Abbrechen" end the dialog.
    if (isVisible())
        event->ignore();
    else
        QDialog::closeEvent(event);
}

bool SyncOptions::eventFilter(QObject* watched, QEvent* event)
{
    // The page list follows the arrow keys, Home and End.
    if ((watched == vuskSheet1 || watched == static_cast<QObject*>(vuskSheet1->Picture1())) &&
        event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const qint32 row = vuskSheet1->SelectedIndex();
        qint32 next = row;
        if (key == Qt::Key_Down)
            next = qMin(row + 1, vuskSheet1->Count());
        else if (key == Qt::Key_Up)
            next = qMax(row - 1, 1);
        else if (key == Qt::Key_Home)
            next = 1;
        else if (key == Qt::Key_End)
            next = vuskSheet1->Count();
        else
            return QDialog::eventFilter(watched, event);
        if (next != row) {
            vuskSheet1->setSelectedIndex(next);
            pageChosen();
        }
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void SyncOptions::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    const int w = width();
    const int h = height();
    const int bottomSpace = 2 * kGap + kButtonHeight;
    const int left = kGap + kListWidth + kGap;
    const int panelTop = kTop + kHeaderHeight + 4;
    const int panelWidth = w - left - kGap;
    const int panelHeight = h - bottomSpace - panelTop;
    vuskSheet1->setGeometry(kGap, kTop, kListWidth, h - bottomSpace - kTop);
    LabelKopf->setGeometry(left, kTop, panelWidth, kHeaderHeight);
    for (QFrame* page : pages())
        page->setGeometry(left, panelTop, panelWidth, panelHeight);

    vuskButton1->setGeometry(w - kGap - 90, h - kGap - kButtonHeight, 90, kButtonHeight);
    vuskButton2->setGeometry(vuskButton1->x() - kGap - 110, h - kGap - kButtonHeight, 110, kButtonHeight);

    const int inner = panelWidth - 2 * 8;
    Label10->setGeometry(8, 62, inner, panelHeight - 70);
    Label6->setGeometry(8, 11, 60, 20);
    T_Diff->setGeometry(72, 8, inner - 64 - 34, 22);
    vuskButton3->setGeometry(8 + inner - 28, 7, 28, 24);
    Label1->setGeometry(8, 40, inner, 84);
    Label8->setGeometry(8, 128, inner, 36);
    Label7->setGeometry(8, 166, inner, 20);
    Label12->setGeometry(8, 10, inner, 20);
    T_ID->setGeometry(8, 32, inner, 22);
    Label16->setGeometry(8, 64, inner, panelHeight - 70);
    Frame1->setGeometry(8, 4, inner, 72);
    Frame2->setGeometry(8, 82, inner, 94);
    Label18->setGeometry(8, 10, inner, 20);
    ListSprache->setGeometry(8, 32, qMin(inner, 220), qMax(60, panelHeight - 40));
}
