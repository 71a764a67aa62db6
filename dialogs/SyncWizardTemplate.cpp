/*
 * Creates a new configuration from a template file with placeholders. buildTemplatePages sets up
 * three pages: the choice of a template (100), one input row per placeholder (101) and the files
 * and folders to synchronise (102). fillTemplateList lists the templates, LoadTemplateFields turns
 * the chosen one into input rows, and CreateFromTemplate reads the same file again, fills it from
 * those rows, adds the items of page 102 and saves the result. The path of the template travels in
 * the Tag of its row, and the items and their folder variables pass through syncdoc. The rows must
 * have been loaded for the chosen template before it is filled, since a placeholder without a row
 * is replaced by nothing.
 */
#include "base/Prompter.h"
#include "base/StdDialoge.h"
#include "base/StdFile.h"
#include "base/StdModulFiles.h"
#include "base/StdRes.h"
#include "base/TextFile.h"
#include "controls/sheet/vuskSheet.h"
#include "controls/vuskMenuBar.h"
#include "core/vuskSyncModuleHeader.h"
#include "core/vuskSyncModuleSettings.h"
#include "dialogs/Forms.h"
#include "dialogs/SyncRelativ.h"
#include "dialogs/SyncWizard.h"

#include <QDir>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cerrno>

namespace {

// A twip is 1/1440 inch, so at 96 pixels per inch one pixel is 15 twips: a row step of 360 is 24
// pixels.
constexpr int TwipsPerPixel = 15;
const QString TemplateSuffix = QStringLiteral(".template.sync");
const QString CrLf = QStringLiteral("\r\n");
// A value that yields a placeholder again on every filling would never end: a line gives up after this
// many placeholders.
constexpr int MaxFillsPerLine = 1000;

int px(int twips)
{
    return twips / TwipsPerPixel;
}

// errno holds the last failure, so this has to be called before another system call can overwrite
// it.
QString reason()
{
    return qt_error_string(errno);
}

// The lines of a text file, without their line ends; a final line end opens no further line.
QStringList linesOf(const QString& text)
{
    // "a\r\nb\r\n" splits into "a\r", "b\r" and an empty part; the empty part goes and the others
    // lose their "\r". An empty text gives an empty list.
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QString& line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    return lines;
}

// Major, minor and revision of the program, as every saved configuration names them.
QString programVersion()
{
    const QStringList parts = StdFile::OwnFileVersion().split(QLatin1Char('.'));
    return parts.size() == 4 ? parts[0] + QLatin1Char('.') + parts[1] + QLatin1Char('.') + parts[3]
                             : StdFile::OwnFileVersion();
}

} // namespace

// The order of the folders is a ranking, because TemplateFiles keeps the first file it meets under
// a name: the program's folder, then the user's data folder, then the system's. The fallbacks are
// the defaults of the XDG base directory specification for an unset or empty variable.
QStringList SyncWizard::TemplateFolders()
{
    QStringList folders{vuskSyncModule::ProgramFolder()};
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (dataHome.isEmpty())
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dataDirs.isEmpty())
        dataDirs = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString& dir : QStringList{dataHome} + dataDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        folders << StdModul::AddSeparator(dir) + QStringLiteral("vusk/templates/");
    return folders;
}

QStringList SyncWizard::TemplateFiles()
{
    QStringList files;
    QSet<QString> names;
    for (const QString& folder : TemplateFolders()) {
        // Hidden files are not listed.
        const QFileInfoList found = QDir(folder).entryInfoList({QStringLiteral("*") + TemplateSuffix}, QDir::Files);
        for (const QFileInfo& info : found) {
            // Names are compared exactly here, so a template in an earlier folder hides one of the
            // same name in a later folder, while "A" and "a" both stay.
            if (!names.contains(info.fileName())) {
                names.insert(info.fileName());
                files << info.filePath();
            }
        }
    }
    // Sorted by file name without the folder, so templates from different folders mix. Names that
    // differ only in case count as equal and have no fixed order between them.
    std::sort(files.begin(), files.end(), [](const QString& a, const QString& b) {
        return QFileInfo(a).fileName().compare(QFileInfo(b).fileName(), Qt::CaseInsensitive) < 0;
    });
    return files;
}

// Splits a line at its first placeholder, written {%name%=default}. "Dir={%Home%=/srv}/x" gives
// before "Dir=", name "Home", def "/srv" and rest "/x". When it returns false, found is left
// untouched, so its old content must not be used.
bool SyncWizard::FirstPlaceholder(const QString& line, Placeholder& found)
{
    if (!line.contains(QLatin1Char('}')) || !line.contains(QLatin1String("{%")))
        return false;
    const qsizetype start = line.indexOf(QLatin1String("{%"));
    found.before = line.left(start);
    const QString after = line.mid(start + 2);
    const qsizetype percent = after.indexOf(QLatin1Char('%'));
    // Without a second percent sign everything after "{%" counts as the name, and nothing is left
    // as rest.
    if (percent < 0) {
        found.name = after;
        found.def.clear();
        found.rest.clear();
        return true;
    }
    found.name = after.left(percent);
    const QString tail = after.mid(percent + 1);
    const qsizetype close = tail.indexOf(QLatin1Char('}'));
    // Without a closing brace after the name the remainder of the line becomes the default. One
    // leading "=" is taken off, so "==a" keeps "=a".
    found.def = close < 0 ? tail : tail.left(close);
    found.rest = close < 0 ? QString() : tail.mid(close + 1);
    if (found.def.startsWith(QLatin1Char('=')))
        found.def.remove(0, 1);
    return true;
}

// Replaces the first placeholder and searches the whole line again, so a placeholder inside an
// inserted value is filled too. The default plays no part here: LoadTemplateFields has already put
// it into the input row. On false the line is left half filled.
bool SyncWizard::FillLine(QString& line, const std::function<QString(const QString&)>& value)
{
    Placeholder found;
    for (int fills = 0; FirstPlaceholder(line, found); ++fills) {
        // A line that is finished after exactly 1000 fillings still succeeds; it fails when yet
        // another placeholder is found.
        if (fills == MaxFillsPerLine)
            return false;
        line = found.before + value(found.name) + found.rest;
    }
    return true;
}

void SyncWizard::buildTemplatePages()
{
    auto* page100 = new QWidget;
    auto* page101 = new QScrollArea;
    auto* page102 = new QWidget;
    const std::pair<int, QWidget*> pages[] = {{100, page100}, {101, page101}, {102, page102}};
    for (const auto& [number, page] : pages) {
        Register.insert(number, page);
        Pages->addWidget(page);
    }

    // Page 100: by hand or from a template.
    Label19 = new QLabel(Forms::Text(QStringLiteral("Neue Konfiguration erstellen:"), 1177));
    Option2 = new QRadioButton(Forms::Text(QStringLiteral("manuell anlegen"), 1176));
    Option3 = new QRadioButton(Forms::Text(QStringLiteral("folgende Vorlage verwenden:"), 1175));
    vuskSheet1 = new vuskSheet;
    vuskSheet1->setColumns(QString());
    vuskSheet1->setFlags(QStringLiteral("singleselect"));
    auto* choice = new QVBoxLayout(page100);
    choice->addWidget(Label19);
    choice->addWidget(Option2);
    choice->addWidget(Option3);
    choice->addWidget(vuskSheet1, 1);
    // Set before the signals are connected, so the handlers below do not run for this first
    // choice.
    Option2->setChecked(true);
    // The sheet counts its rows from 1, and index 0 means that none is selected. The two buttons
    // and the selection follow each other, and the checks on the index keep a choice that already
    // fits from being changed: a click on row 3 ticks Option3, whose handler then leaves row 3
    // selected.
    connect(Option2, &QRadioButton::toggled, this, [this](bool on) {
        if (on && vuskSheet1->SelectedIndex() != 0)
            vuskSheet1->setSelectedIndex(0);
    });
    connect(Option3, &QRadioButton::toggled, this, [this](bool on) {
        if (on && vuskSheet1->SelectedIndex() == 0 && vuskSheet1->Count() > 0)
            vuskSheet1->setSelectedIndex(1);
    });
    connect(vuskSheet1, &vuskSheet::Click, this, [this] {
        (vuskSheet1->SelectedIndex() > 0 ? Option3 : Option2)->setChecked(true);
    });
    connect(vuskSheet1, &vuskSheet::DblClick, this, [this] {
        if (vuskSheet1->SelectedIndex() > 0)
            nextClicked();
    });

    // Page 101: one row per placeholder, placed by its number. Rows past the ninth lie below the page's
    // height, so the page scrolls to them.
    page101->setFrameShape(QFrame::NoFrame);
    page101->setWidgetResizable(false);
    page101->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    page101->setWidget(new QWidget);
    // The rows stand on the page's own background, as on the other pages.
    page101->viewport()->setAutoFillBackground(false);
    page101->widget()->setAutoFillBackground(false);
    // Index 0 is a filler, so that rows count from 1. The first row is created at once and marked
    // "#", which tells AddTemplateField that it is free. The page must already be in Register with
    // its inner widget set, because AddTemplateField looks it up there.
    Label1 = {nullptr};
    Text1 = {nullptr};
    AddTemplateField(QString(), QString());
    Label1[1]->setText(QStringLiteral("#"));

    // Page 102: the files and folders of the new configuration.
    Label20 = new QLabel(
        Forms::Text(QStringLiteral("Folgende lokale Dateien/Verzeichnisse sollen abgeglichen werden:"), 1179));
    Label20->setWordWrap(true);
    vuskSheet2 = new vuskSheet;
    vuskSheet2->setColumns(QString());
    vuskSheet2->setFlags(QStringLiteral("singleselect"));
    vuskMenuBar1 = new vuskMenuBar;
    vuskMenuBar1->setStyle(2);
    vuskMenuBar1->setButtonColor(0xFFFFFF);
    vuskMenuBar1->setMenu(Forms::Text(QStringLiteral("Datei hinzufügen,Verzeichnis hinzufügen,Eintrag löschen"), 1178));
    vuskMenuBar1->setFixedHeight(24);
    vuskMenuBar1->setFocusPolicy(Qt::StrongFocus);
    Label21 = new QLabel(StdRes::GetText(3367));
    Label21->setWordWrap(true);
    QFont small(QStringLiteral("Liberation Sans"));
    small.setPointSizeF(6.75);
    Label21->setFont(small);
    auto* items = new QVBoxLayout(page102);
    items->addWidget(Label20);
    items->addWidget(vuskMenuBar1);
    items->addWidget(vuskSheet2, 1);
    items->addWidget(Label21);
    // The slot answers through the reference, so it has to run directly within the signal.
    // Deleting needs a selected row; the other two entries keep the state they come with.
    connect(vuskMenuBar1, &vuskMenuBar::Enabled, this, [this](int id, bool& enabled) {
        if (id == 3)
            enabled = vuskSheet2->SelectedIndex() > 0;
    });
    connect(vuskMenuBar1, &vuskMenuBar::Click, this, [this](int id) {
        if (id == 1)
            addTemplateItem(QStringLiteral("File"));
        else if (id == 2)
            addTemplateItem(QStringLiteral("Path"));
        else if (id == 3)
            removeTemplateItem();
        // Adding or deleting a row can change the selection that the delete entry depends on.
        vuskMenuBar1->Refresh();
    });
    connect(vuskSheet2, &vuskSheet::Click, vuskMenuBar1, &vuskMenuBar::Refresh);
}

bool SyncWizard::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate && m_currentPage == 100)
        Option2->setFocus();
    return QDialog::event(event);
}

void SyncWizard::fillTemplateList()
{
    vuskSheet1->setRedraw(false);
    vuskSheet1->Clear();
    for (const QString& file : TemplateFiles()) {
        // The head as it stands: a placeholder in its name is shown unfilled.
        QString name;
        QString type;
        QString schedule;
        vuskSyncModule::ReadSyncHeader(file, name, type, schedule);
        // The path goes along as the row's Tag, where LoadTemplateFields and CreateFromTemplate
        // pick it up.
        vuskSheet1->AddItem(name, QStringLiteral("url"), 0, false, -1, file);
    }
    vuskSheet1->setRedraw(true);
}

// Appends an input row, or takes over the first row while its label is still "#". Names are not
// checked for repetition: a placeholder that occurs twice gets two rows, and GetTemplateField
// takes the text of the first.
void SyncWizard::AddTemplateField(const QString& name, const QString& def)
{
    qsizetype n = 1;
    if (Label1.size() < 2 || Label1[1]->text() != QLatin1String("#")) {
        n = Label1.size();
        auto* fields = static_cast<QScrollArea*>(Register.value(101))->widget();
        Label1.append(new QLabel(fields));
        Text1.append(new QLineEdit(fields));
        // Qt does not show a child that is added to an already visible parent by itself.
        Label1[n]->show();
        Text1[n]->show();
    }
    // Row 3 has its label at (2 * 360 + 165) / 15 = 59 pixels and its box at 56. The box keeps its
    // x for now, as LoadTemplateFields can place it only when the widest label is known.
    Label1[n]->move(px(120), px(int(n - 1) * 360 + 165));
    Text1[n]->move(Text1[n]->x(), px(int(n - 1) * 360 + 120));
    Label1[n]->setText(name + QLatin1Char(':'));
    Label1[n]->adjustSize();
    Text1[n]->setText(def);
}

// The name is found through the label text, so the colon has to match the one AddTemplateField
// appends. An unknown name gives an empty text.
QString SyncWizard::GetTemplateField(const QString& name) const
{
    for (qsizetype n = 1; n < Label1.size(); ++n) {
        if (Label1[n]->text() == name + QLatin1Char(':'))
            return Text1[n]->text();
    }
    return {};
}

// Returns 0 when no template is chosen or it cannot be read, 1 when input rows were made, and 2
// when the template has no placeholder. The rows are rebuilt on each successful read, so values
// typed in earlier are lost.
int SyncWizard::LoadTemplateFields()
{
    const SheetRow chosen = vuskSheet1->Selected();
    if (!chosen)
        return 0;
    // The filler and the first row stay; that row is marked free again.
    while (Label1.size() > 2) {
        delete Label1.takeLast();
        delete Text1.takeLast();
    }
    Label1[1]->setText(QStringLiteral("#"));
    Text1[1]->clear();

    QString text;
    if (!TextFile::read(chosen->Tag, text)) {
        Prompter::MsgBox(QStringLiteral("Die Vorlage „%1“ kann nicht gelesen werden: %2").arg(chosen->Tag, reason()),
                         Prompter::Buttons::Ok,
                         Prompter::Icon::Critical,
                         windowTitle());
        return 0;
    }
    bool found = false;
    for (QString line : linesOf(text)) {
        Placeholder placeholder;
        // The search goes on behind the placeholder just found, so nothing is filled here and the
        // loop ends with the line.
        while (FirstPlaceholder(line, placeholder)) {
            AddTemplateField(placeholder.name, placeholder.def);
            found = true;
            line = placeholder.rest;
        }
    }
    if (!found)
        return 2;

    // Every box starts where the widest label ends and reaches to the page's right margin.
    auto* page = static_cast<QScrollArea*>(Register.value(101));
    // The width of the scroll bar is taken off even when it is not shown, so the boxes do not end
    // beneath it.
    const int width = Pages->width() - page->verticalScrollBar()->sizeHint().width();
    int labels = 0;
    for (qsizetype n = 1; n < Label1.size(); ++n)
        labels = std::max(labels, Label1[n]->width());
    for (qsizetype n = 1; n < Text1.size(); ++n) {
        // Labels start at 8 pixels and the boxes 13 pixels past the widest label's width, which
        // leaves a gap of 5. With labels 100 wide on a page of 500, a box starts at 113 and is 500
        // - 8 - 113 = 379 wide.
        const int left = labels + px(200);
        Text1[n]->setGeometry(left, Text1[n]->y(), width - px(120) - left, Text1[n]->sizeHint().height());
    }
    // The inner widget is not resized by the scroll area, so its height has to follow the rows:
    // three rows need (3 * 360 + 120) / 15 = 80 pixels.
    page->widget()->resize(width, px(int(Label1.size() - 1) * 360 + 120));
    page->verticalScrollBar()->setValue(0);
    return 1;
}

void SyncWizard::addTemplateItem(const QString& kind)
{
    SyncRelativ form(this);
    form.Sync = &syncdoc;
    form.Init(kind, QString());
    form.exec();
    if (form.Tag != QLatin1String("*"))
        return;
    const QString stored = form.LabelResult->text();
    const QString variable = form.LabelVarResult->text();
    QString shown = stored;
    if (!variable.isEmpty()) {
        // The name lies between the first character and the "=", the folder after it. Where "=" is
        // at position 5 and the folder is "/srv/docs", the name has the 4 characters from position
        // 1.
        const qsizetype equals = variable.indexOf(QLatin1Char('='));
        const QString folder = variable.mid(equals + 1);
        syncdoc.SetDir(variable.mid(1, equals - 1), folder);
        // What follows the first backslash of the stored path is put below the variable's folder
        // for display. Without a backslash the row shows the folder itself, with no separator at
        // its end.
        const qsizetype separator = stored.indexOf(QLatin1Char('\\'));
        const QString below = separator < 0 ? QString() : StdModul::LocalPath(stored.mid(separator + 1));
        shown = StdModul::RemoveSeparator(StdModul::AddSeparator(folder) + below);
    }
    // The icon is data as well: CreateFromTemplate reads from it whether the item is a folder or a
    // file.
    const QString icon = StdModul::PathExists(shown) ? QStringLiteral("path") : QStringLiteral("file");
    vuskSheet2->AddItem(shown, icon, 0, false, -1, stored + QLatin1Char('\n') + variable);
    vuskSheet2->Refresh();
}

void SyncWizard::removeTemplateItem()
{
    // A variable defined for the row stays; only what an item uses is written.
    if (vuskSheet2->SelectedIndex() > 0) {
        vuskSheet2->RemoveItem(vuskSheet2->SelectedIndex());
        vuskSheet2->Refresh();
    }
}

// Returns true only once the file is written, and then hands its path on in Tag behind a "*".
// After a cancelled file dialog or a failure Tag keeps its value; failures have been reported by
// then, but a missing choice has not.
bool SyncWizard::CreateFromTemplate()
{
    const SheetRow chosen = vuskSheet1->Selected();
    if (!chosen)
        return false;
    const QString path = chosen->Tag;
    const auto fail = [this](const QString& text) {
        Prompter::MsgBox(text, Prompter::Buttons::Ok, Prompter::Icon::Critical, windowTitle());
        return false;
    };

    // The template is filled before anything is asked or written, so a failure leaves nothing behind.
    QString text;
    if (!TextFile::read(path, text))
        return fail(QStringLiteral("Die Vorlage „%1“ kann nicht gelesen werden: %2").arg(path, reason()));
    QString out;
    for (const QString& original : linesOf(text)) {
        QString line = original;
        if (!FillLine(line, [this](const QString& name) { return GetTemplateField(name); }))
            return fail(QStringLiteral("Die Zeile „%1“ der Vorlage lässt sich nicht ausfüllen: ein eingegebener "
                                       "Wert ergibt immer wieder einen Platzhalter.")
                            .arg(original));
        out += line + CrLf;
    }
    out += QStringLiteral("Version=") + programVersion() + CrLf;

    const QString configurations = vuskSyncModule::DataFolderWithId();
    // The dialog opens in this folder, so it is made first. What was there before is remembered,
    // so that cancelling or a failed write can take the new levels away again.
    const QString existed = Forms::MakeFolders(configurations);
    QString folder = configurations;
    // "Office.template.sync" is proposed as "Office.sync".
    const QString proposed = StdModul::FileName(path).chopped(TemplateSuffix.size()) + QStringLiteral(".sync");
    const QString file = StdDialoge::SaveFileDialog(this,
                                                    StdRes::GetText(3364),
                                                    folder,
                                                    proposed,
                                                    StdRes::GetText(3012) + QStringLiteral("|*.sync|") +
                                                        StdRes::GetText(3238) + QStringLiteral("|*.*"),
                                                    QStringLiteral("sync"));
    if (file.isEmpty()) {
        Forms::RemoveMadeFolders(configurations, existed);
        return false;
    }
    // folder is read again after the dialog, where it stands for the folder of the chosen name.
    const QString target = folder + file;

    // The items of this page, each time from the rows as they stand now.
    syncdoc.ClearItems();
    for (qint32 pos = 1; pos <= vuskSheet2->Count(); ++pos) {
        const SheetRow row = vuskSheet2->ListItems(pos);
        const QString kind = row->Icon() == QLatin1String("path") ? QStringLiteral("Path") : QStringLiteral("File");
        // The Tag holds the stored path and the variable on two lines; the item needs the first.
        syncdoc.AddFilePath(kind, row->Tag.section(QLatin1Char('\n'), 0, 0));
    }
    syncdoc.SaveDirs(out);
    syncdoc.SaveItems(out);
    // Templates may hold keys and passwords: the file is for its owner only, and replaced in one step.
    if (!TextFile::writePrivate(target, out)) {
        // Taken before the folders are removed, since that can change errno.
        const QString why = reason();
        Forms::RemoveMadeFolders(configurations, existed);
        return fail(QStringLiteral("Die Datei „%1“ kann nicht geschrieben werden: %2").arg(target, why));
    }
    Tag = QLatin1Char('*') + target;
    return true;
}
