// The settings page of AutoStartForm: the page "Allgemein" and the two lists "[start]" and "[shutdown]".

#include "base/Prompter.h"
#include "base/StdModulFiles.h"
#include "base/StdRegistry.h"
#include "base/StdTask.h"
#include "base/TextFile.h"
#include "base/ui/Twips.h"
#include "controls/draw/OleColor.h"
#include "controls/sheet/vuskSheet.h"
#include "controls/vuskButton.h"
#include "controls/vuskMenuBar.h"
#include "platform/RunnerEntry.h"
#include "platform/WindowTitles.h"
#include "programs/autostart/AutoStartForm.h"
#include "programs/autostart/AutoStartModule.h"
#include "programs/autostart/AutoStartSheet.h"
#include "programs/autostart/FocusMarker.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>

namespace {

const QString SyncKey = QStringLiteral("Software\\vusk\\Sync");
// The text of the last row of both lists. It stands for no command: a double-click on it asks for
// a new one, and StoredLines leaves it out.
const QString NewRow = QStringLiteral("neu...");
// The values of "Shutdown" in the order of Combo1's entries.
const QStringList ShutdownChoices = {
    QString(), QStringLiteral("logoff"), QStringLiteral("shutdown"), QStringLiteral("reboot")};

// The number at the start of a text, after leading blanks; 0 when there is none.
int leadingNumber(const QString& text)
{
    // Takes an optional sign and the digits behind it: " 15 Sek" gives 15 and "-3" gives -3.
    // "abc", a lone sign and a number too large for an int give 0, because toInt returns 0 when it
    // fails.
    const QString trimmed = text.trimmed();
    qsizetype end = 0;
    if (end < trimmed.size() && (trimmed.at(end) == u'-' || trimmed.at(end) == u'+'))
        ++end;
    while (end < trimmed.size() && trimmed.at(end).isDigit())
        ++end;
    return trimmed.left(end).toInt();
}

} // namespace

// Creates the controls and their connections; OpenSettings fills them later. Picture1,
// vuskMenuBar1 and both sheets must exist before this is called. The Qt parents own what is made
// here.
void AutoStartForm::BuildSettingsPage()
{
    Check1 =
        new QCheckBox(QStringLiteral("Dienst beim Systemstart aktivieren (notwendig für Start+Shutdown)"), Picture1);
    Check1->setGeometry(Twips(120, 240, 5295, 255));
    // Grey is only ever set by the page; a click on it ticks the box, as on a two-state box.
    connect(Check1, &QCheckBox::stateChanged, this, [this](int state) {
        // Qt steps a three-state box from grey to ticked. The third state is switched off at that
        // point, or a later click on the empty box would turn it grey again.
        if (state != Qt::PartiallyChecked)
            Check1->setTristate(false);
    });
    Check2 = new QCheckBox(QStringLiteral("Dienst jetzt aktivieren (notwendig für Shutdown)"), Picture1);
    Check2->setGeometry(Twips(120, 600, 4335, 255));
    Label2 = new QLabel(QStringLiteral("nach Shutdown-Aktionen:"), Picture1);
    Label2->setGeometry(Twips(120, 1125, 1935, 255));
    Combo1 = new QComboBox(Picture1);
    Combo1->setGeometry(Twips(2040, 1065, 2415, 315));
    Label2->setBuddy(Combo1);
    Label3 = new QLabel(QStringLiteral("Wartezeit vor Start [Sek]:"), Picture1);
    Label3->setGeometry(Twips(120, 1605, 1935, 255));
    Text_Wait = new QLineEdit(Picture1);
    Text_Wait->setGeometry(Twips(2040, 1560, 2415, 285));
    Label3->setBuddy(Text_Wait);

    Label_Preamble = new QLabel(Picture1);
    Label_Preamble->setGeometry(Twips(120, 2160, 5295, 1200));
    Label_Preamble->setWordWrap(true);
    Label_Preamble->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label_Preamble->hide();

    Command_Up = new vuskButton(this);
    Command_Up->setCaption(QStringLiteral("Nach oben"));
    Command_Up->setGeometry(Twips(120, 6720, 1575, 375));
    Command_Up->hide();
    Command_Down = new vuskButton(this);
    Command_Down->setCaption(QStringLiteral("Nach unten"));
    Command_Down->setGeometry(Twips(1800, 6720, 1575, 375));
    Command_Down->hide();
    // Asking for sheet 1 alone is enough, because the two buttons are shown only while one of the
    // lists is in front.
    const auto shownList = [this] { return vuskSheet2(1)->isVisible() ? 1 : 2; };
    connect(Command_Up, &vuskButton::Click, this, [this, shownList] { MoveRow(shownList(), -1); });
    connect(Command_Down, &vuskButton::Click, this, [this, shownList] { MoveRow(shownList(), 1); });

    // The page in front is the one the page bar marks: its tab in the page's own colour, the others grey.
    vuskMenuBar1->setButtonColor(OleColors::WindowBack);
    vuskMenuBar1->setInactiveColor(OleColors::Rgb(212, 208, 200));

    connect(vuskMenuBar1, &vuskMenuBar::Click, this, [this](int item, int, int, int) { vuskMenuBar1_Click(item); });
    // List 1 is "[start]" and list 2 "[shutdown]" throughout this page. The lambdas capture the
    // number by value, as the loop variable is gone when the signals arrive.
    for (int list = 1; list <= 2; ++list) {
        // The cast is not checked at run time, so both sheets must have been created as
        // AutoStartSheet.
        auto* sheet = static_cast<AutoStartSheet*>(vuskSheet2(list));
        sheet->setEditable(true);
        connect(
            sheet, &vuskSheet::DblClick, this, [this, list](qint32 row, qint16) { vuskSheet2_DblClick(list, row); });
        connect(
            sheet, &AutoStartSheet::EditRequested, this, [this, list](qint32 row) { vuskSheet2_DblClick(list, row); });
        connect(sheet, &AutoStartSheet::MoveRequested, this, [this, list](qint32, int step) { MoveRow(list, step); });
    }
    m_focusMarker = new FocusMarker(this);
}

void AutoStartForm::CloseOtherRunner()
{
    // Our own title is out of the search, so only another runner's application window is found.
    if (AutoStartModule::AppWindow) {
        AutoStartModule::AppWindow->unregister();
        StdTask::CloseWindowByTitle(AutoStartModule::AppTitle);
        // Registered again at once, so that other processes can find this one by its title and ask
        // it to close.
        AutoStartModule::AppWindow->registerTitle(AutoStartModule::AppTitle);
    } else {
        StdTask::CloseWindowByTitle(AutoStartModule::AppTitle);
    }
}

QString AutoStartForm::SettingsState() const
{
    // One text that stands for the whole page, made only to be compared. A row is its tick and its
    // text, so "wait 5" with state 2 gives "2wait 5"; ticking, editing and reordering all change
    // the result. The "[1]" and "[2]" lines keep the rows of the two lists apart.
    QStringList state = {QString::number(Check1->checkState()),
                         QString::number(Check2->isChecked()),
                         QString::number(Combo1->currentIndex()),
                         Text_Wait->text()};
    for (int list = 1; list <= 2; ++list) {
        const vuskSheet* sheet = vuskSheet2(list);
        state << QStringLiteral("[%1]").arg(list);
        for (qint32 i = 1; i <= sheet->Count(); ++i)
            state << QString::number(sheet->ListItems(i)->CheckState) + sheet->ListItems(i)->Text();
    }
    return state.join(u'\n');
}

bool AutoStartForm::SettingsChanged() const
{
    // The flag is tested first because m_openedState means nothing until OpenSettings has filled
    // the page.
    return m_settingsOpen && SettingsState() != m_openedState;
}

void AutoStartForm::LeaveSettings()
{
    if (!SettingsChanged()) {
        Unload();
        return;
    }
    switch (Prompter::MsgBox(QStringLiteral("Die Einstellungen wurden geändert. Sollen sie gespeichert werden?"),
                             Prompter::Buttons::YesNoCancel,
                             Prompter::Icon::Question,
                             AutoStartModule::AppTitle)) {
    case Prompter::Answer::Yes:
        // No Unload here: StoreSettings unloads the form or makes it resident itself, and when the
        // file cannot be written it leaves the page open with the edits.
        StoreSettings();
        break;
    case Prompter::Answer::No:
        Unload();
        break;
    default:
        break;
    }
}

void AutoStartForm::MoveRow(int list, int step)
{
    vuskSheet* sheet = vuskSheet2(list);
    // With three commands Count() is 4 and row 4 is "neu...". Row 3 with step 1 gives target 4 and
    // row 1 with step -1 gives target 0; both are refused, and so is a selection below 1.
    const qint32 row = sheet->SelectedIndex();
    const qint32 target = row + step;
    // The last row is "neu...": commands move among themselves only.
    if (row < 1 || row >= sheet->Count() || target < 1 || target >= sheet->Count())
        return;
    const SheetRow a = sheet->ListItems(row);
    const SheetRow b = sheet->ListItems(target);
    // The rows stay where they are and exchange text and tick. The colour is not exchanged, since
    // ShowRow derives it from the new text; the selection then follows the moved command.
    const QString text = a->Text();
    const qint16 check = a->CheckState;
    a->setText(b->Text());
    a->CheckState = b->CheckState;
    b->setText(text);
    b->CheckState = check;
    ShowRow(a);
    ShowRow(b);
    sheet->setSelectedIndex(target);
    sheet->EnsureVisible(target);
    sheet->Refresh();
}

void AutoStartForm::OpenSettings()
{
    // A resident runner stays (and keeps holding the session's end) until the page is stored; it is only
    // looked for here, in other processes. Our own title stays registered, so a close request is never lost.
    const bool found = WindowTitles::existsElsewhere(AutoStartModule::AppTitle);

    Picture1->show();
    vuskMenuBar1->show();
    vuskSheet1->hide();
    vuskButton2->hide();
    vuskButton1->setCaption(QStringLiteral("Schließen"));
    vuskButton1->setDefault(true);

    const QString run = RunnerEntry::read().value_or(QString());
    // 1 is a logon entry that names this folder, 0 no entry or an empty one, 2 an entry that names
    // something else. The last shows as grey, and StoreSettings leaves the entry alone while the
    // box stays grey.
    const int state = RunnerEntry::names(run, AutoStartModule::AppFolder()) ? 1 : run.isEmpty() ? 0 : 2;
    Check1->setTristate(state == 2);
    Check1->setCheckState(state == 1 ? Qt::Checked : state == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
    Check2->setChecked(found);

    Combo1->clear();
    Combo1->addItems({QStringLiteral("Abfrage-Fenster"),
                      QStringLiteral("Abmelden"),
                      QStringLiteral("Ausschalten"),
                      QStringLiteral("Neu starten")});
    const QString shutdown =
        StdRegistry::ReadValue(StdRegistry::HKEY_CURRENT_USER, SyncKey, QStringLiteral("Shutdown"));
    // indexOf gives -1 for a value that is not in the list, and qMax turns that into the first
    // entry. Storing the page then replaces the unknown value with that entry's empty text.
    Combo1->setCurrentIndex(qMax(0, int(ShutdownChoices.indexOf(shutdown))));

    for (int list = 1; list <= 2; ++list)
        vuskSheet2(list)->Clear();
    // The page can be opened more than once, so what an earlier reading left behind goes first.
    m_preamble.clear();
    m_sections.clear();
    m_waitLine = -1;
    const QString path = AutoStartModule::IniPath();
    if (StdModul::FileExists(path)) {
        Text_Wait->clear();
        QString text;
        if (!TextFile::read(path, text))
            AutoStartModule::Log(QStringLiteral("Autostart: %1 kann nicht gelesen werden").arg(path));
        QStringList lines = text.split(u'\n');
        for (QString& line : lines) {
            if (line.endsWith(u'\r'))
                line.chop(1);
        }
        // The line break that ends the last line begins no line of its own.
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        for (const QString& line : std::as_const(lines)) {
            if (line.startsWith(u'[')) {
                // A section is one list with its header at index 0 and its lines after it.
                // Sections the page does not show are kept too, so that StoredLines can write them
                // back unchanged.
                m_sections.append({line});
            } else if (!m_sections.isEmpty()) {
                m_sections.last() << line;
            } else {
                // Of several wait lines before the first header the last one is the page's.
                if (line.left(5).toLower() == u"wait ")
                    m_waitLine = int(m_preamble.size());
                // m_waitLine was set to the size before this append, which is the index the line
                // gets here.
                m_preamble << line;
            }
        }
        if (m_waitLine >= 0)
            Text_Wait->setText(m_preamble.at(m_waitLine).mid(5));
        for (const QStringList& section : std::as_const(m_sections)) {
            const int list = section.first() == u"[start]" ? 1 : section.first() == u"[shutdown]" ? 2 : 0;
            // Starts behind the header. Several sections with the same header fill the same list
            // in file order; empty lines get no row.
            for (qsizetype i = 1; list > 0 && i < section.size(); ++i) {
                if (!section.at(i).isEmpty())
                    ShowRow(vuskSheet2(list)->AddItem(section.at(i), QString(), 0, false, -1, QString(), 2));
            }
        }
    }
    // StoredLines compares with this text and leaves the wait line alone unless the user changed
    // it.
    m_waitOpened = Text_Wait->text();
    // Added after the commands, so that Count() is the number of this row. MoveRow,
    // vuskSheet2_DblClick and StoredLines all rely on it being last.
    for (int list = 1; list <= 2; ++list)
        vuskSheet2(list)->AddItem(NewRow);
    QStringList commands;
    // Earlier wait lines are listed as well, since the field shows only the last of them.
    for (int i = 0; i < m_preamble.size(); ++i) {
        const QString& line = m_preamble.at(i);
        if (i != m_waitLine && !line.isEmpty() && !AutoStartModule::IsComment(line))
            commands << line;
    }
    Label_Preamble->setText(QStringLiteral("Vor dem ersten Abschnitt der Datei stehen Befehle, die vor beiden "
                                           "Listen ausgeführt werden. Sie bleiben beim Speichern erhalten:\n") +
                            commands.join(u'\n'));
    Label_Preamble->setVisible(!commands.isEmpty());

    m_settingsOpen = true;
    // Taken once all controls are filled; any earlier and the untouched page would count as
    // changed.
    m_openedState = SettingsState();
    vuskMenuBar1->setSelected(1);
    vuskMenuBar1_Click(1);
    show();
    activateWindow();
}

void AutoStartForm::vuskMenuBar1_Click(int item)
{
    Picture1->setVisible(item == 1);
    vuskSheet2(1)->setVisible(item == 2);
    vuskSheet2(2)->setVisible(item == 3);
    // The same tabs serve the form outside the settings, where the order of the rows is not for
    // the user to change.
    Command_Up->setVisible(m_settingsOpen && item > 1);
    Command_Down->setVisible(m_settingsOpen && item > 1);
}

void AutoStartForm::vuskSheet2_DblClick(int list, qint32 row)
{
    vuskSheet* sheet = vuskSheet2(list);
    if (row < 1 || row > sheet->Count())
        return;
    if (row == sheet->Count()) {
        const QString answer = Prompter::InputBox(QStringLiteral("Befehlszeile"), QStringLiteral("Neuer Eintrag"));
        // The position passed is that of "neu...", so the new command goes in front of it. An
        // empty answer adds nothing.
        if (!answer.isEmpty())
            ShowRow(sheet->AddItem(answer, QString(), 0, false, row, QString(), 2));
        return;
    }
    const SheetRow item = sheet->ListItems(row);
    const QString answer =
        Prompter::InputBox(QStringLiteral("Befehlszeile"), QStringLiteral("Bearbeiten"), item->Text());
    // An empty answer leaves the row as it was, so a command is not deleted this way; taking its
    // tick off drops it when the page is stored.
    if (!answer.isEmpty()) {
        item->setText(answer);
        ShowRow(item);
        sheet->RefreshItem(row);
    }
}

void AutoStartForm::ShowRow(const SheetRow& row)
{
    // A comment runs nothing: it is shown as one, in grey.
    row->ForeColor = AutoStartModule::IsComment(row->Text()) ? OleColors::Rgb(128, 128, 128) : OleColors::WindowText;
}

QStringList AutoStartForm::StoredLines() const
{
    // The lines before the first header stay in their order; the wait line shown changes in its place.
    QStringList out = m_preamble;
    if (Text_Wait->text() != m_waitOpened) {
        // "10" turns the wait line into "Wait 10", or puts one in front when there was none. An
        // empty field, "0" or a text without a leading number removes the line.
        const bool wait = leadingNumber(Text_Wait->text()) > 0;
        const QString line = QStringLiteral("Wait ") + Text_Wait->text().trimmed();
        if (m_waitLine >= 0 && wait) {
            out[m_waitLine] = line;
        } else if (m_waitLine >= 0) {
            out.removeAt(m_waitLine);
            // If only empty lines are left they go too, so that the file begins with its first
            // header.
            if (std::all_of(out.cbegin(), out.cend(), [](const QString& l) { return l.isEmpty(); }))
                out.clear();
        } else if (wait) {
            out.prepend(line);
            // A wait line that stands alone gets an empty line after it, to set it off from the
            // header that follows.
            if (out.size() == 1)
                out << QString();
        }
    }

    // The two lists take the place of their first section; other sections stay as they are.
    bool written[2] = {false, false};
    // True when the list written last ended without an empty line; the next list then puts one
    // before its header.
    bool afterRows = false;
    const auto writeList = [&](int list, const QStringList& section) {
        written[list - 1] = true;
        if (afterRows)
            out << QString();
        out << (list == 1 ? QStringLiteral("[start]") : QStringLiteral("[shutdown]"));
        const vuskSheet* sheet = vuskSheet2(list);
        // Stops before the last row, which is "neu...".
        for (qint32 i = 1; i < sheet->Count(); ++i) {
            const SheetRow row = sheet->ListItems(i);
            if (row->CheckState == 2)
                out << row->Text();
        }
        // The empty lines that ended the section end it again.
        qsizetype empty = 0;
        // For "[start]", "a", "", "" this counts 2 and stops at "a". The + 1 keeps the header out
        // of the count and makes an empty section list give 0. Empty lines between commands are
        // not kept, as they have no row.
        while (empty + 1 < section.size() && section.at(section.size() - 1 - empty).isEmpty())
            ++empty;
        for (qsizetype i = 0; i < empty; ++i)
            out << QString();
        afterRows = empty == 0;
    };
    for (const QStringList& section : m_sections) {
        const int list = section.first() == u"[start]" ? 1 : section.first() == u"[shutdown]" ? 2 : 0;
        if (list == 0) {
            out << section;
            afterRows = false;
        } else if (!written[list - 1]) {
            // A later section with the same header is skipped: its rows are in the sheet already
            // and were written with the first.
            writeList(list, section);
        }
    }
    // A list whose header the file lacks goes to the end. With no file and no commands the result
    // is "[start]", an empty line and "[shutdown]".
    for (int list = 1; list <= 2; ++list) {
        if (!written[list - 1])
            writeList(list, {});
    }
    return out;
}

bool AutoStartForm::StoreSettings()
{
    switch (Check1->checkState()) {
    case Qt::Checked:
        if (!RunnerEntry::write(AutoStartModule::AppFolder()))
            AutoStartModule::Log(QStringLiteral("Autostart: Der Anmelde-Eintrag kann nicht geschrieben werden."));
        break;
    case Qt::Unchecked:
        RunnerEntry::remove();
        break;
    case Qt::PartiallyChecked:
        break;
    }
    // The index is -1 when nothing is selected, and the stored value is then left alone. Otherwise
    // it fits ShutdownChoices, which has one value for each entry of Combo1.
    if (Combo1->currentIndex() >= 0)
        StdRegistry::WriteText(StdRegistry::HKEY_CURRENT_USER,
                               SyncKey,
                               QStringLiteral("Shutdown"),
                               ShutdownChoices.at(Combo1->currentIndex()));

    const QStringList lines = StoredLines();
    // Written beside and renamed over the old file, which stays as it was when anything fails. Only this
    // computer reads the file: UTF-8, as every other text file of the user's (both are read).
    const QString path = AutoStartModule::IniPath();
    // The last line ends with a line break too. OpenSettings drops the empty piece that split
    // makes of it, so repeated storing adds no lines.
    if (!TextFile::writeBytes(path, (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8())) {
        AutoStartModule::Log(QStringLiteral("Autostart: %1 kann nicht geschrieben werden").arg(path));
        Prompter::MsgBox(QStringLiteral("Die Datei %1 kann nicht gespeichert werden.").arg(path),
                         Prompter::Buttons::Ok,
                         Prompter::Icon::Exclamation,
                         AutoStartModule::AppTitle);
        // The page stays open and still counts as changed, and a resident runner goes on
        // undisturbed. The logon entry and the "Shutdown" value have been stored by now.
        return false;
    }

    // The runner that was resident goes now; this one takes its place when asked to.
    CloseOtherRunner();
    // Cleared before the form goes on, so that SettingsChanged reports nothing left to save.
    m_settingsOpen = false;
    Command_Up->hide();
    Command_Down->hide();
    if (Check2->isChecked())
        BecomeResident();
    else
        Unload();
    return true;
}
