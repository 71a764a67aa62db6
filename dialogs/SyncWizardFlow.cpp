/*
 * Runs a dialog that either builds a new sync configuration page by page or edits an existing one.
 * SetNew or SetProperties fills the fields from syncdoc, ShowPage switches pages, and nextClicked
 * and prevClicked choose the route by m_mode. Once the user confirms, applyToDocument writes the
 * fields back to syncdoc. Tag carries the outcome: empty after a cancel, "*" after OK on an
 * existing configuration, the chosen file path after a new one. The hidden state of
 * vuskButton_Prev tells the two uses apart.
 */
#include "base/Prompter.h"
#include "base/StdDialoge.h"
#include "base/StdModulFiles.h"
#include "base/StdModulText.h"
#include "base/StdRes.h"
#include "controls/sheet/vuskSheet.h"
#include "controls/vuskButton.h"
#include "core/vuskSyncModulePrompts.h"
#include "core/vuskSyncModuleSettings.h"
#include "dialogs/Forms.h"
#include "dialogs/SyncWizard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QStackedWidget>

namespace {

// Mode n (1 to 5) and its option on page 1, its type word and the number of its default name.
struct ModeInfo
{
    int option;
    const char* type;
    qint16 name;
};
// Entry 0 is a placeholder, so a mode number indexes the table directly: Modes[3] is "brannock" on
// option 2. Its option of -1 matches no button, so mode 0 has to be ruled out before Option1 is
// indexed.
constexpr std::array<ModeInfo, 6> Modes = {{{-1, "", 0},
                                            {0, "pellvar", 3129},
                                            {1, "galdern", 3127},
                                            {2, "brannock", 3128},
                                            {3, "update", 3130},
                                            {4, "directsync", 3269}}};

int modeOfType(const QString& type)
{
    for (int mode = 1; mode <= 5; ++mode) {
        if (type == QLatin1String(Modes[mode].type))
            return mode;
    }
    return 0;
}

} // namespace

QString SyncWizard::TypeWord(int mode)
{
    return mode >= 1 && mode <= 5 ? QString::fromLatin1(Modes[mode].type) : QString();
}

QString SyncWizard::DefaultName(int mode)
{
    return mode >= 1 && mode <= 5 ? StdRes::GetText(Modes[mode].name) : QString();
}

// Turns a typed name into a file name without extension: "A/B: x" becomes "AB x". The length limit
// counts UTF-8 bytes, not characters, so 100 characters of three bytes each are cut to 80.
QString SyncWizard::BaseFileName(const QString& name, int mode)
{
    QString base = name;
    for (QChar c : QStringLiteral("\\/:*?<|>"))
        base.remove(c);
    // A name of removed characters only would give ".sync", a hidden file here.
    if (base.isEmpty())
        base = DefaultName(mode == 0 ? 1 : mode);
    // Room for " (n).sync" within the 255 bytes a file name may have.
    while (base.toUtf8().size() > 240)
        base.chop(1);
    return base;
}

// Tries "base.sync", then "base (2).sync", "base (3).sync" and so on until no file of that name
// exists in folder. The name is free at the time of the check, but nothing reserves it.
QString SyncWizard::FreeFileName(const QString& folder, const QString& base)
{
    const QString extension = QStringLiteral(".sync");
    QString name = base + extension;
    for (int n = 2; QFileInfo::exists(StdModul::AddSeparator(folder) + name); ++n)
        name = base + QStringLiteral(" (") + QString::number(n) + QStringLiteral(")") + extension;
    return name;
}

bool SyncWizard::propertiesMode() const
{
    // isHidden() reports the explicit hide() from SetProperties; isVisible() would also be false
    // while the dialog itself is not on screen yet.
    return vuskButton_Prev->isHidden();
}

void SyncWizard::SetNew()
{
    // With templates the wizard starts with the choice between them and a configuration made by hand.
    fillTemplateList();
    ShowPage(vuskSheet1->Count() > 0 ? 100 : 1);
    ParseSyncFolder(syncdoc.SyncFolder);
}

// Here the user moves with the vuskButton1 row, and the Next button serves as OK from whichever
// page is open. m_mode has to be set before ParseSyncFolder runs, because GetLocationType answers
// 10 for mode 5 without looking at the radio buttons.
void SyncWizard::SetProperties()
{
    m_mode = modeOfType(syncdoc.typ);
    if (m_mode == 0) {
        for (QRadioButton* option : Option1) {
            // Qt does not let the checked button of an exclusive group be unchecked, so
            // exclusivity is switched off while clearing.
            option->setAutoExclusive(false);
            option->setChecked(false);
            option->setAutoExclusive(true);
        }
    } else {
        Option1[Modes[m_mode].option]->setChecked(true);
    }
    if (m_mode == 5) {
        m_locationType = 10;
        vuskButton1[3]->setCaption(StdRes::GetText(3272));
        T_Verz2->setText(StdModul::AddSeparator(syncdoc.GetDir(QStringLiteral("Sync"))));
    }
    ParseSyncFolder(syncdoc.SyncFolder);
    setWindowTitle(StdRes::GetText(2013));
    for (int i = 1; i <= 3; ++i)
        vuskButton1[i]->show();
    vuskButton1[4]->setVisible(m_mode != 5);
    vuskButton1[5]->setVisible(m_mode == 1 || m_mode == 2 || m_mode == 5);
    PictureLogo->hide();
    vuskButton_Next->setCaption(QStringLiteral("OK"));
    vuskButton_Next->setIcon(QStringLiteral("24"));
    // Has to come before ShowPage(1), which would otherwise replace the OK caption and icon with
    // those of a wizard step.
    vuskButton_Prev->hide();
    T_Name->setText(syncdoc.Name);
    ApplyFlags(syncdoc.flags);
    ShowPage(1);
}

void SyncWizard::ShowPage(int page)
{
    if (!Register.contains(page))
        return;
    m_currentPage = page;
    Pages->setCurrentWidget(Register.value(page));
    // Nothing comes before page 100, and nothing before page 1 when there are no templates.
    vuskButton_Prev->setEnabled((vuskSheet1->Count() > 0 || page != 1) && page != 100);
    if (!vuskButton_Prev->isHidden()) {
        const bool last = page == LastPage() || page == 102;
        vuskButton_Next->setCaption(StdRes::GetText(last ? 3081 : 2029));
        vuskButton_Next->setIcon(last ? QStringLiteral("24") : QStringLiteral("1"));
    }
    switch (page) {
    case 1:
        if (m_mode >= 1)
            Option1[Modes[m_mode].option]->setFocus();
        break;
    case 2: {
        T_Name->setFocus();
        // A proposed name is selected, so what is typed replaces it; a name of the user's keeps the cursor at
        // its end.
        bool proposed = false;
        for (int mode = 1; mode <= 5; ++mode)
            proposed = proposed || T_Name->text() == DefaultName(mode);
        if (proposed && !propertiesMode())
            T_Name->selectAll();
        else
            T_Name->end(false);
        break;
    }
    case 3:
        for (QRadioButton* option : Option_Typ) {
            if (option->isChecked())
                option->setFocus();
        }
        break;
    // showAuthFields hides T_Url for location type 11, where T_Url2 takes its place.
    case 4:
        (T_Url->isHidden() ? static_cast<QWidget*>(T_Url2) : T_Url)->setFocus();
        T_Url->end(false);
        break;
    case 5: {
        Check1->setFocus();
        const bool direct = m_locationType == 10;
        Check5->setText(StdRes::GetText(direct ? 3270 : 2005));
        Check4->setText(StdRes::GetText(direct ? 3271 : 2004));
        break;
    }
    case 0:
        T_Verz1->setFocus();
        break;
    case 100:
        (Option2->isChecked() ? Option2 : Option3)->setFocus();
        break;
    case 101:
        Text1[1]->setFocus();
        break;
    default:
        break;
    }
    const QHash<int, qint16> titles = {
        {0, 3272}, {1, 2027}, {2, 2018}, {3, 3242}, {4, 3243}, {5, 2021}, {100, 3361}, {101, 3362}, {102, 3363}};
    Picture1->setText(StdRes::GetText(titles.value(page)));
}

// Checks and stores what the current page needs, then moves on. After page 2, mode 5 goes to 0 and
// then 5, while the other modes go to 3, 4 and 5. The template route leads from 100 to 101 if
// LoadTemplateFields returns 1 and to 102 if it returns more; with 0 the page stays.
void SyncWizard::nextClicked()
{
    const bool properties = propertiesMode();
    if (m_currentPage == 1) {
        if (!properties) {
            const QString name = T_Name->text();
            bool isDefault = name.isEmpty();
            // A name equal to the default of some mode counts as proposed and follows a change of
            // mode; a name of the user's own is kept.
            for (int mode = 1; mode <= 5; ++mode)
                isDefault = isDefault || name == DefaultName(mode);
            if (isDefault && m_mode >= 1)
                T_Name->setText(DefaultName(m_mode));
            // After a detour back to page 1 the location is built for the type the location page shows.
            m_locationType = GetLocationType();
        }
        syncdoc.FilePattern = m_mode == 5 ? QStringLiteral("[SUBPATH][FILE][EXT]") : QStringLiteral("[ID][EXT]");
    }
    if (m_currentPage == 2 && StdModul::TrimBlanks(T_Name->text()).isEmpty()) {
        Prompter::MsgBox(StdRes::GetText(3046), Prompter::Buttons::Ok, Prompter::Icon::Exclamation, windowTitle());
        return;
    }
    EnableDataOptions();
    if (properties) {
        Tag = QStringLiteral("*");
        applyToDocument();
        return;
    }
    switch (m_currentPage) {
    case 100:
        if (Option2->isChecked())
            ShowPage(1);
        else if (const int fields = LoadTemplateFields(); fields > 0)
            ShowPage(fields == 1 ? 101 : 102);
        return;
    case 101:
        ShowPage(102);
        return;
    case 102:
        if (CreateFromTemplate())
            hide();
        return;
    default:
        break;
    }
    if (m_currentPage == LastPage()) {
        finish();
        return;
    }
    int next = m_currentPage + 1;
    if (m_currentPage == 2 && m_mode == 5)
        next = 0;
    else if (m_currentPage == 0)
        next = 5;
    ShowPage(next);
}

// Walks the routes of nextClicked backwards; page 101 reaches 100 by the plain step down. From
// 102, the caption "#" in Label1[1] leads past 101 straight to 100.
void SyncWizard::prevClicked()
{
    int previous = m_currentPage - 1;
    if (m_currentPage == 5 && m_mode == 5)
        previous = 0;
    else if (m_currentPage == 0)
        previous = 2;
    else if (m_currentPage == 1)
        previous = 100;
    else if (m_currentPage == 102)
        previous = Label1[1]->text() != QLatin1String("#") ? 101 : 100;
    ShowPage(previous);
}

void SyncWizard::reject()
{
    Tag.clear();
    hide();
}

// Asks for the file of a new configuration and applies the fields once a name is chosen.
// Cancelling the save dialog leaves the wizard open with its input.
void SyncWizard::finish()
{
    const QString target = vuskSyncModule::DataFolderWithId();
    const QString existed = Forms::MakeFolders(target);
    const QString base = BaseFileName(T_Name->text(), m_mode);
    QString folder = target;
    const QString chosen = StdDialoge::SaveFileDialog(this,
                                                      QString(),
                                                      folder,
                                                      FreeFileName(target, base),
                                                      StdRes::GetText(3012) + QStringLiteral("|*.sync|") +
                                                          StdRes::GetText(3238) + QStringLiteral("|*.*"),
                                                      QStringLiteral("sync"));
    if (chosen.isEmpty()) {
        // A folder made only for the dialog does not stay behind empty.
        Forms::RemoveMadeFolders(target, existed);
        return;
    }
    Tag = folder + chosen;
    applyToDocument();
}

// Hiding a QDialog ends its running exec(), so Tag has to be set before this is called.
void SyncWizard::applyToDocument()
{
    syncdoc.SyncFolder = BuildSyncFolder();
    syncdoc.Source = GetSourceList();
    syncdoc.flags = CollectFlags();
    syncdoc.typ = TypeWord(m_mode);
    syncdoc.Name = T_Name->text();
    hide();
}

// index is the position of the button in Option1, not the mode: button 0 stands for mode 1 and
// button 4 for mode 5. The address moves along with the change: into T_Verz1 for mode 5, and back
// into T_Url for another mode unless T_Verz1 is empty.
void SyncWizard::modeChosen(int index)
{
    for (int mode = 1; mode <= 5; ++mode) {
        if (Modes[mode].option == index)
            m_mode = mode;
    }
    const bool navigation = !vuskButton1[1]->isHidden();
    vuskButton1[4]->setVisible(navigation && m_mode != 5);
    vuskButton1[5]->setVisible(navigation && (m_mode == 1 || m_mode == 2 || m_mode == 5));
    if (m_mode == 5) {
        vuskButton1[3]->setCaption(StdRes::GetText(3272));
        m_locationType = 10;
        T_Verz1->setText(T_Url->text());
        T_Verz2->setText(StdModul::AddSeparator(syncdoc.GetDir(QStringLiteral("Sync"))));
    } else {
        vuskButton1[3]->setCaption(StdRes::GetText(2002));
        // Type 10 belongs to mode 5, so leaving that mode falls back to 9, a plain folder.
        if (m_locationType == 10)
            m_locationType = 9;
        if (!T_Verz1->text().isEmpty())
            T_Url->setText(T_Verz1->text());
        T_Verz1->clear();
        T_Verz2->clear();
    }
    const bool access = m_mode == 1 || m_mode == 5;
    for (QCheckBox* box : {Check4, Check5}) {
        box->setVisible(access);
        if (access)
            box->setChecked(false);
    }
    EnableDataOptions();
}

// index is a page number, except that mode 5 has its folders on page 0, so button 3 leads there
// instead.
void SyncWizard::navigate(int index)
{
    ShowPage(m_mode == 5 && index == 3 ? 0 : index);
    Check2->setEnabled(!syncdoc.EncryptExtension.isEmpty() && m_locationType != 10);
}

void SyncWizard::pickFolder(QLineEdit* box)
{
    const QString folder = vuskSyncModule::SelectPath(this, StdRes::GetText(2037), box->text());
    if (folder.isEmpty())
        return;
    box->setText(StdModul::AddSeparator(folder));
    // Without this, BuildSyncFolder would go on returning an unparsed location and ignore the
    // picked folder.
    m_locationEdited = true;
}

// Completes folder paths with a separator once a box loses the focus. The event is passed on,
// since a box still has to handle its own loss of focus.
bool SyncWizard::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut) {
        if (watched == T_Url)
            urlLeft();
        else if (watched == T_Verz1 || watched == T_Verz2) {
            auto* box = static_cast<QLineEdit*>(watched);
            if (!box->text().isEmpty())
                box->setText(StdModul::AddSeparator(box->text()));
        }
    }
    return QDialog::eventFilter(watched, event);
}
