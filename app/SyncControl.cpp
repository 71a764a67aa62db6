/*
 * Builds the working surface of the main window, lays it out in twips and passes what the user
 * does in the list to the group of views on display. A view calls SetView to choose columns and
 * flags and then adds its rows with AddListLine, both on the one shared list. m_viewState, with
 * StatusView and the configuration's name for the start page, decides who answers a click, a menu
 * request or an opened row; m_listKind decides which stored column layout applies. The engine is
 * made late in the constructor and reports through an owner object, which the destructor detaches
 * first.
 */
#include "app/SyncControl.h"

#include "app/SyncAdvisorPanel.h"
#include "app/SyncConfigurationViews.h"
#include "app/SyncControlOwner.h"
#include "app/SyncModuleExe.h"
#include "app/SyncProtocolView.h"
#include "app/SyncStartPage.h"
#include "app/SyncVersionViews.h"
#include "base/StdLog.h"
#include "base/StdModulFiles.h"
#include "base/StdModulText.h"
#include "base/StdRes.h"
#include "base/VisibleText.h"
#include "controls/draw/OleColor.h"
#include "controls/sheet/SheetSurface.h"
#include "controls/sheet/vuskSheet.h"
#include "controls/vuskButton.h"
#include "controls/vuskMenuBar.h"
#include "core/SyncEngine.h"
#include "core/vuskSyncModuleLog.h"
#include "dialogs/SyncRelativ.h"
#include "transport/SyncEngineTransport.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QTimer>

QString LastConfigFolder;

namespace {

// A twip is 1/1440 inch, so 15 to the pixel means 96 pixels to the inch.
constexpr qint32 TwipsPerPixel = 15;
constexpr qint32 Margin = 90;
// Designer sizes of the progress area and the advisor panel (twips).
constexpr qint32 ProgressHeight = 255;
constexpr qint32 AdvisorWidth = 2655;
constexpr qint32 AdvisorHeight = 4095;
constexpr qint32 ControlBack = OleColors::Rgb(192, 192, 255);

QString T(qint16 number)
{
    return StdRes::GetText(number);
}

int px(qint32 twips)
{
    return SheetSurface::px(twips);
}

// Column captions of each list kind, joined by ",".
QString kindCaptions(const QString& kind)
{
    // ColumnSpec cuts this text at the commas again and pairs captions with widths by position. A
    // caption with a comma in it would push the later captions one column to the right.
    const auto join = [](std::initializer_list<qint16> numbers) {
        QStringList captions;
        for (const qint16 n : numbers)
            captions << T(n);
        return captions.join(QLatin1Char(','));
    };
    // The number of captions in each list equals the number of widths in the matching layout set
    // by the constructor: four for "Sync", six for "Folder", eight for "Logs". Add or remove a
    // column in both places.
    if (kind == QLatin1String("Sync"))
        return join({2010, 3184, 3171, 3004});
    if (kind == QLatin1String("Folder"))
        return join({2010, 3168, 3070, 3199, 3079, 2033});
    if (kind == QLatin1String("Action"))
        return join({3004});
    if (kind == QLatin1String("Restore"))
        return join({3178, 3070, 3171, 3106});
    if (kind == QLatin1String("Start"))
        return join({3109, 2027, 3014, 2010});
    if (kind == QLatin1String("Logs"))
        return join({3070, 3178, 3062, 3087, 3350, 3107, 3351, 3352});
    return QString();
}

} // namespace

SyncControl::SyncControl(QWidget* parent)
    : QWidget(parent)
{
    vuskMenuBar2 = new vuskMenuBar(this);
    vuskMenuBar2->setStyle(4);
    vuskMenuBar2->setButtonColor(OleColors::CaptionText);
    vuskMenuBar2->setInactiveColor(16752800);
    vuskMenuBar1 = new vuskMenuBar(this);
    vuskMenuBar1->setStyle(5);
    vuskSheet1 = new vuskSheet(this);
    ProgressBar = new SheetSurface(this);
    ProgressBar->setBackColor(OleColors::ButtonFace);
    ProgressBar->resize(width(), px(ProgressHeight));
    m_statusTimer = new QTimer(this);
    m_statusTimer->setObjectName(QStringLiteral("statusThrottle"));
    m_statusTimer->setSingleShot(true);
    // The text may have been drawn by other means while the timer ran; the flag keeps the timer
    // from drawing the area a second time for nothing.
    connect(m_statusTimer, &QTimer::timeout, this, [this] {
        if (m_statusPending)
            DrawProgress();
    });
    Text1 = new QPlainTextEdit(this);
    Text1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Text1->hide();
    PicRatgeber = new SyncAdvisorPanel(this);
    PicRatgeber->resize(px(AdvisorWidth), px(AdvisorHeight));
    // The panel gets its own Window and WindowText colours. Without them it would inherit the
    // control's coloured background, which is set further down.
    QPalette panel = QApplication::palette();
    panel.setColor(QPalette::Window, panel.color(QPalette::Base));
    panel.setColor(QPalette::WindowText, panel.color(QPalette::Text));
    PicRatgeber->setPalette(panel);
    PicRatgeber->hide();
    // Both buttons are children of the panel, so they hide with it and their positions count from
    // its corner. They end at 3720 + 255 = 3975 twips, 120 above the panel's designed height of
    // 4095; Layout keeps that distance.
    vuskButtonRatgeber = new vuskButton(PicRatgeber);
    vuskButtonRatgeber->setCaption(QStringLiteral("ausblenden"));
    vuskButtonRatgeber->setGeometry(px(120), px(3720), px(975), px(255));
    vuskButtonRatgeberAll = new vuskButton(PicRatgeber);
    vuskButtonRatgeberAll->setCaption(QStringLiteral("alle ausblenden"));
    vuskButtonRatgeberAll->setGeometry(px(1200), px(3720), px(1335), px(255));
    for (vuskButton* button : {vuskButtonRatgeber, vuskButtonRatgeberAll}) {
        QFont font(QStringLiteral("MS Sans Serif"));
        font.setPointSizeF(8.25);
        button->setFont(font);
    }
    m_menus.Build(this);
    menu_sourcex = new QMenu(this);
    menu_source << menu_sourcex->addAction(QStringLiteral("X"));
    menu_source.first()->setCheckable(true);
    // Connected to the menu and not to the single action, so entries added later arrive here too.
    // The index is the action's place in menu_source, or -1 for an action that is not in that
    // list.
    connect(menu_sourcex, &QMenu::triggered, this, [this](QAction* action) {
        menu_source_Click(int(menu_source.indexOf(action)));
    });
    // The handlers answer through the enabled reference, so they must run before the signal
    // returns; a queued call would come too late.
    connect(vuskMenuBar1, &vuskMenuBar::Enabled, this, &SyncControl::OnCommandBarEnabled, Qt::DirectConnection);
    connect(vuskMenuBar2, &vuskMenuBar::Enabled, this, &SyncControl::OnNavigationBarEnabled, Qt::DirectConnection);
    connect(vuskMenuBar1, &vuskMenuBar::Click, this, &SyncControl::OnCommandBarClick, Qt::DirectConnection);
    connect(
        vuskMenuBar2,
        &vuskMenuBar::Click,
        this,
        [this](int id, int, int, int) { OnNavigationBarClick(id); },
        Qt::DirectConnection);
    setAcceptDrops(true);
    connect(
        vuskSheet1, &vuskSheet::Click, this, [this] { vuskMenuBar1->Refresh(); }, Qt::DirectConnection);
    connect(
        vuskSheet1,
        &vuskSheet::DblClick,
        this,
        [this](qint32 row, qint16) { OnListDblClick(row); },
        Qt::DirectConnection);
    connect(
        vuskSheet1,
        &vuskSheet::ContextMenu,
        this,
        [this](qint32 row) {
            // As lists do: a right click on a row outside the selection makes that row the selection, so
            // the menu offers what can be done with it.
            const SheetRow clicked = vuskSheet1->ListItems(row);
            if (clicked && !clicked->Selected) {
                vuskSheet1->Unselect();
                vuskSheet1->setSelectedIndex(row);
            }
            OnListContextMenu();
        },
        Qt::DirectConnection);
    // Sync is still null while the groups of views are made and the menus connected. Nothing that
    // runs in their constructors may touch the engine.
    m_start = std::make_unique<SyncStartPage>(*this);
    m_protocol = std::make_unique<SyncProtocolView>(*this);
    ConnectSchedulerMenu();
    ConnectProgramMenus();
    m_versions = std::make_unique<SyncVersionViews>(*this);
    connect(vuskSheet1, &vuskSheet::expand, this, [this](qint32 row) { OnListRowOpened(row); });
    vuskSheet1->installEventFilter(this);
    ConnectConfigurationViews();
    m_configuration = std::make_unique<SyncConfigurationViews>(*this);
    connect(vuskButtonRatgeber, &vuskButton::Click, this, [this] { AdvisorHideThis(); });
    connect(vuskButtonRatgeberAll, &vuskButton::Click, this, [this] { AdvisorHideAll(); });

    // Initialize.
    ResInitialize();
    // Starting widths in twips; the members are public and can be replaced later. SetView reads
    // them each time it builds a list, so a new value shows with the next view.
    LayoutSync = QStringLiteral("5200,!600R,2500,*");
    LayoutFolder = QStringLiteral("5200,1300R,2100,!600R,!800e,!*");
    LayoutAction = QStringLiteral("*");
    LayoutRestore = QStringLiteral("1500,2100,1100,*");
    LayoutStart = QStringLiteral("2500,1200,2500,*");
    LayoutLogs = QStringLiteral("1500,2000,500,500,500,500,500,500");
    Sync = SyncEngineTransport::NewEngine();
    m_owner = std::make_unique<SyncControlOwner>(*this);
    // The engine keeps a plain pointer; m_owner holds the object, so it has to stay alive as long
    // as the pointer is set.
    Sync->setOwner(m_owner.get());
    LastConfigFolder = StdModul::AddSeparator(QDir::currentPath());
    SyncRelativ::LastAddFolder = LastConfigFolder;
    vuskSheet1->setColumns(QStringLiteral(":*"));
    vuskSheet1->setFlags(QString());
    vuskSheet1->setLeftMargin(100);
    vuskMenuBar2->setBackColor(ControlBack);
    setAutoFillBackground(true);
    QPalette back = palette();
    back.setColor(QPalette::Window, OleColor(ControlBack));
    setPalette(back);
    m_fileDialogFolder = LastConfigFolder;
    m_insertPosition = -1;
    // Comes last because it shows the state of the engine and uses the layouts, the bars and the
    // view groups set up above.
    RefreshSyncControl();
}

SyncControl::~SyncControl()
{
    // Members die in reverse order of declaration, so m_owner goes before Sync. Without this line
    // the engine would hold a dangling owner pointer during its own destruction.
    if (Sync)
        Sync->setOwner(nullptr);
}

// ---- Settings passed to the engine.

QString SyncControl::flags() const
{
    return Sync->flags;
}

void SyncControl::setFlags(const QString& value)
{
    Sync->flags = value;
}

QString SyncControl::Proxy() const
{
    return Sync->Proxy();
}

void SyncControl::setProxy(const QString& value)
{
    Sync->setProxy(value);
}

void SyncControl::setDiffPgm(const QString& value)
{
    // DiffPgm() answers from this copy, so both have to be set together; a value written straight
    // into the engine would not be seen by it.
    m_diffPgm = value;
    Sync->DiffPgm = value;
}

// ---- Layout.

void SyncControl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Layout();
}

// Whatever is dragged over the bare control is offered a copy; dropping it there does nothing.
void SyncControl::dragEnterEvent(QDragEnterEvent* event)
{
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void SyncControl::dragMoveEvent(QDragMoveEvent* event)
{
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void SyncControl::dropEvent(QDropEvent* event)
{
    event->ignore();
}

void SyncControl::Layout()
{
    // All positions are worked out in twips. The list starts at 770 = 90 margin + 320 navigation
    // bar + 360 command bar, and its height is what remains above the progress area: a control 400
    // pixels high has 6000 twips, which leaves 6000 - 770 - 90 - 255 - 30 = 4855.
    const qint32 W = width() * TwipsPerPixel;
    const qint32 H = height() * TwipsPerPixel;
    const qint32 B = ProgressHeight;
    // isHidden() tells whether the panel itself was hidden, even while the window is not shown
    // yet; isVisible() would be false then and the list would get the panel's room. The list ends
    // at W - Margin - P, exactly where the panel begins.
    const qint32 P = PicRatgeber->isHidden() ? 0 : PicRatgeber->width() * TwipsPerPixel;
    const qint32 L = H - 770 - Margin - B - 30;
    // Each step on its own: a child whose width or height would be negative stays where it was.
    const auto place = [](QWidget* child, qint32 left, qint32 top, qint32 w, qint32 h) {
        if (w < 0 || h < 0)
            return;
        child->setGeometry(px(left), px(top), px(w), px(h));
    };
    place(vuskMenuBar2, Margin, Margin, W - 2 * Margin, 320);
    place(vuskMenuBar1, Margin, Margin + 320, W - 2 * Margin, 360);
    // The earlier state is put back instead of switching painting on, because the control may be
    // resized while a view holds the painting to fill the list.
    const bool redraw = vuskSheet1->Redraw();
    vuskSheet1->setRedraw(false);
    place(vuskSheet1, Margin, 770, W - 2 * Margin - P, L);
    // Needs the list's new width, so it follows the placing of the list.
    FitGrowingColumn();
    vuskSheet1->setRedraw(redraw);
    place(Text1, Margin, 770, W - 2 * Margin, L);
    place(PicRatgeber, W - PicRatgeber->width() * TwipsPerPixel - Margin, 770, PicRatgeber->width() * TwipsPerPixel, L);
    for (vuskButton* button : {vuskButtonRatgeber, vuskButtonRatgeberAll})
        button->move(button->x(), PicRatgeber->height() - button->height() - px(120));
    if (W >= 0 && B >= 0)
        ProgressBar->setGeometryTwips(0, H - B, W, B);
    // Wipes the bars and texts drawn so far; they come back with the next DrawProgress.
    ProgressBar->image().fill(OleColor(ProgressBar->BackColor()));
    ProgressBar->update();
}

// ---- List kinds, rows and the log of a view.

QString SyncControl::ColumnSpec(QString captions, QString layout)
{
    QString spec;
    bool first = true;
    // GetToken cuts the token off its first argument, which is why both texts are taken by value
    // and why the loop ends. The layout sets the number of columns: surplus captions are dropped,
    // missing ones leave an empty caption. "Datei,Uploads" with "5200,!600R" gives
    // "Datei:5200,!Uploads:600R".
    while (!layout.isEmpty()) {
        if (!first)
            spec += QLatin1Char(',');
        first = false;
        // In a layout the mark stands before the width, in a column spec before the caption, so it
        // is moved ahead of the caption here.
        if (layout.startsWith(QLatin1Char('!'))) {
            spec += QLatin1Char('!');
            layout.remove(0, 1);
        }
        spec += StdModul::GetToken(captions, QStringLiteral(",")) + QLatin1Char(':') +
                StdModul::GetToken(layout, QStringLiteral(","));
    }
    return spec;
}

QString SyncControl::RemoveTextFromColumn(const QString& spec)
{
    QString rest = spec;
    QString layout;
    bool first = true;
    while (!rest.isEmpty()) {
        if (!first)
            layout += QLatin1Char(',');
        first = false;
        // Only copied, not cut off: the mark goes away with the caption in the next token.
        // "!Uploads:600R" writes "!", drops "!Uploads" and adds "600R".
        if (rest.startsWith(QLatin1Char('!')))
            layout += QLatin1Char('!');
        StdModul::GetToken(rest, QStringLiteral(":"));
        layout += StdModul::GetToken(rest, QStringLiteral(","));
    }
    return layout;
}

QString SyncControl::ListFlagWords(const QString& kind, qint16 selection)
{
    // With selection 0 the text starts with a blank, since each further word brings its own
    // separator.
    QString words = selection == 0   ? QString()
                    : selection == 1 ? QStringLiteral("singleselect")
                                     : QStringLiteral("multiselect");
    words += QStringLiteral(" scrollforward");
    if (kind == QLatin1String("Action"))
        words += QStringLiteral(" speed");
    return words;
}

void SyncControl::SetView(const QString& kind, qint16 selection, qint16 margin)
{
    // Set before the columns are built, because FitGrowingColumn looks up the layout by this
    // member and not by the argument.
    m_listKind = kind;
    StdLog::OpenLog(QString(), 0);
    QString layout;
    // A copy, so the corrections below never reach the stored layout. A kind that is neither known
    // nor empty leaves the layout empty, and ColumnSpec then returns an empty spec.
    if (const QString* stored = LayoutOf(kind))
        layout = *stored;
    else if (kind.isEmpty())
        layout = QStringLiteral("*");
    // The protocol's first column holds a date with its time, whatever width was stored.
    if (kind == QLatin1String("Logs")) {
        // Measured in pixels with 24 added for the cell's padding, then turned into twips. If the
        // sample text is 120 pixels wide, (120 + 24) * 15 = 2160 twips are needed, and the default
        // width of 1500 is replaced by 2160.
        const qint32 needed =
            (vuskSheet1->fontMetrics().horizontalAdvance(QStringLiteral("00.00.0000 00:00:00")) + 24) * 15;
        const QString first = layout.section(QLatin1Char(','), 0, 0);
        bool number = false;
        const qint32 width = first.toInt(&number);
        // Only a plain number is widened. A first entry with a mark or letter, such as "*" or
        // "600R", does not convert and stays as stored; the other widths are kept in either case.
        if (number && width < needed)
            layout = QString::number(needed) + layout.mid(first.size());
    }
    vuskSheet1->Clear();
    vuskSheet1->setColumns(ColumnSpec(kindCaptions(kind), layout));
    vuskSheet1->setFlags(ListFlagWords(kind, selection));
    vuskSheet1->setLeftMargin(margin);
    FitGrowingColumn();
    vuskSheet1->Refresh();
}

void SyncControl::FitGrowingColumn()
{
    // Reset before the checks, so each early return leaves the value that means no column was
    // fitted.
    m_fittedWidth = -1;
    const QString* stored = LayoutOf(m_listKind);
    if (!stored)
        return;
    // The list grows the last column only; a "*" before it takes what the other columns leave.
    const QStringList widths = stored->split(QLatin1Char(','));
    std::vector<std::shared_ptr<SheetColumn>>& columns = vuskSheet1->ColumnList();
    // Only an entry that is exactly "*" counts; a hidden "!*" does not match. The checks below
    // also return when it is the last column, as in the constructor's layouts, or when the sheet
    // has fewer columns than the layout.
    const qsizetype growing = widths.indexOf(QStringLiteral("*"));
    if (growing < 0 || growing + 1 >= qsizetype(columns.size()) || growing + 1 >= widths.size())
        return;
    qint32 others = 0;
    for (qsizetype i = 0; i < qsizetype(columns.size()); ++i) {
        if (i != growing)
            others += columns.at(std::size_t(i))->WidthReal(0);
    }
    // The room of the rows: the list's width less its margin and a vertical scroll bar.
    const qint32 room = vuskSheet1->width() * TwipsPerPixel - vuskSheet1->LeftMargin() - 20 * TwipsPerPixel;
    // A list 800 pixels wide has 12000 twips; less a margin of 100 and 300 for the scroll bar that
    // is 11600, and with 5000 for the other columns this one gets 6600. The lower bound keeps it
    // readable in a narrow window, the upper one keeps the value inside qint16.
    m_fittedWidth = qint16(std::clamp(room - others, 1600, 30000));
    columns.at(std::size_t(growing))->Width = m_fittedWidth;
    // The width was written straight into the column, so the sheet has to work out its column
    // positions again.
    vuskSheet1->RecalculateColumns();
}

// Hands out the member itself, so a caller can also store a changed layout through the pointer.
// Callers must check for null.
QString* SyncControl::LayoutOf(const QString& kind)
{
    if (kind == QLatin1String("Sync"))
        return &LayoutSync;
    if (kind == QLatin1String("Folder"))
        return &LayoutFolder;
    if (kind == QLatin1String("Action"))
        return &LayoutAction;
    if (kind == QLatin1String("Restore"))
        return &LayoutRestore;
    if (kind == QLatin1String("Start"))
        return &LayoutStart;
    if (kind == QLatin1String("Logs"))
        return &LayoutLogs;
    return nullptr;
}

SyncViews* SyncControl::ViewsOnDisplay() const
{
    // The overview has no group object, so callers have to expect null.
    switch (GroupOf(m_viewState)) {
    case SyncViewGroup::Protocol:
        return m_protocol.get();
    case SyncViewGroup::Configuration:
        return m_configuration.get();
    case SyncViewGroup::Versions:
        return m_versions.get();
    case SyncViewGroup::Overview:
        break;
    }
    return nullptr;
}

void SyncControl::OnListRowOpened(qint32 row)
{
    if (SyncViews* views = ViewsOnDisplay())
        views->RowOpened(row);
}

// ---- The selection walk.

void SyncControl::ForEachMarkedRow(MarkedScope scope, const std::function<void(qint32, const SheetRow&)>& apply) const
{
    // Indent of the selected folder whose subtree is being walked, -1 outside of one. With a
    // selected folder at indent 0, the following rows at indent 1 and 2 are taken whether selected
    // or not, and the next row at indent 0 ends the subtree.
    qint16 folderIndent = -1;
    for (qint32 row = 1; row <= vuskSheet1->Count(); ++row) {
        const SheetRow line = vuskSheet1->ListItems(row);
        // Tested before the selection, so that a selected folder directly after the subtree, at
        // the same indent, starts a subtree of its own.
        if (line->Indent <= folderIndent)
            folderIndent = -1;
        if (!line->Selected && folderIndent < 0)
            continue;
        // The outermost selected folder bounds the walk: a folder inside it must not end it early, or the
        // rows after that inner folder's subtree would be left out.
        if (scope == MarkedScope::RowsAndSubtrees && folderIndent < 0 && line->Icon() == QLatin1String("path"))
            folderIndent = line->Indent;
        apply(row, line);
    }
}

QList<SheetRow> SyncControl::MarkedRows(MarkedScope scope) const
{
    QList<SheetRow> rows;
    // The rows are collected completely before the caller works on them, so adding or removing
    // list rows afterwards cannot disturb the walk.
    ForEachMarkedRow(scope, [&rows](qint32, const SheetRow& line) { rows << line; });
    return rows;
}

// ---- The list's events, to the group of views on display.

void SyncControl::ShowStart()
{
    m_start->Show();
}

void SyncControl::OnListDblClick(qint32 clicked)
{
    HideAdvisor();
    const SheetRow row = vuskSheet1->Selected();
    if (!row)
        return;
    // No configuration name means the list shows the start page, where the fourth cell of a row
    // holds the path of the configuration file. With a configuration open only the configuration
    // views answer a double click; elsewhere it just hides the advisor.
    if (Sync->Settings.Name.isEmpty())
        OpenFolder(CellText(row->Text(), 4), false);
    else if (GroupOf(m_viewState) == SyncViewGroup::Configuration)
        m_configuration->ItemProperties(clicked, false);
}

void SyncControl::OnListContextMenu()
{
    // Outside the start page: the menu of the backup sets or of one file.
    if (StatusView == 0)
        m_start->ContextMenu();
    else if (m_viewState == SyncView::BackupSets)
        m_versions->ContextMenu();
    else
        m_configuration->ContextMenu();
}

bool SyncControl::eventFilter(QObject* watched, QEvent* event)
{
    // The keyboard's double click and right click: Enter opens the selected row (a configuration of the
    // start page, a file's properties), the menu key or Shift+F10 its menu.
    if (watched == vuskSheet1 && event->type() == QEvent::KeyPress && !vuskSheet1->EditMode()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter =
            (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::NoModifier;
        // Rows count from 1, so 0 or less means that none is selected and the key goes on to the
        // list. While a cell is being edited the condition above leaves Enter to the editor.
        if (enter && vuskSheet1->SelectedIndex() > 0) {
            OnListDblClick(vuskSheet1->SelectedIndex());
            return true;
        }
    }
    if (watched == vuskSheet1 && event->type() == QEvent::ContextMenu &&
        static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
        // Set for this one call only; a later right click with the mouse must find it false, or
        // its menu would open at the selected row.
        m_popupAtRow = true;
        OnListContextMenu();
        m_popupAtRow = false;
        return true;
    }
    // The list opens a row on Right by itself without telling; a row whose children are still its
    // placeholder is filled first, as a click on its expander would.
    if (watched == vuskSheet1 && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Right && vuskSheet1->SelectedCol() == 0 &&
        !vuskSheet1->flags().contains(QLatin1String("noarrowkeys"))) {
        const qint32 row = vuskSheet1->SelectedIndex();
        const SheetRow line = vuskSheet1->ListItems(row);
        // Without a selection there may be no row, hence the check for null. A row that is already
        // open, or whose children are already filled in, falls through to the list's own handling
        // of the key.
        if (line && !line->Expanded && vuskSheet1->HasUninitializedChilds(row)) {
            line->Expanded = true;
            OnListRowOpened(row);
            vuskSheet1->Refresh();
            // The row is open now; passing the key on would let the list act on it a second time.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

SheetRow SyncControl::AddListLine(const QString& ico, const QString& txt, const QString& tag, qint16 indent)
{
    // Only the displayed indent is raised to 0. The tests below use the original value, so a
    // negative indent never scrolls the list.
    const qint16 shown = indent < 0 ? qint16(0) : indent;
    SheetRow row;
    if (ico == QLatin1String("warning") || ico == QLatin1String("error")) {
        row = vuskSheet1->AddItem(txt, ico, shown, false, m_insertPosition, tag, 0);
        // Errors and warnings are scrolled into view even while a builder holds the painting.
        if (indent == 0)
            vuskSheet1->setTopIndex(vuskSheet1->Count());
        return row;
    }
    qint16 check = 0;
    // Only folder and file rows of the SetFiles view carry a check state. Rows appended at the end
    // start with 1; rows inserted below an opened folder take the state set through
    // setInsertCheckState.
    if ((ico == QLatin1String("path") || ico == QLatin1String("file")) && m_viewState == SyncView::SetFiles)
        check = m_insertPosition >= 0 ? m_insertCheckState : qint16(1);
    row = vuskSheet1->AddItem(txt, ico, shown, false, m_insertPosition, tag, check);
    // Moves on with each row, so a batch inserted at 5 lands at 5, 6, 7 in the order of the calls
    // instead of reversed. At -1 the rows are appended and the position stays.
    if (m_insertPosition > 0)
        ++m_insertPosition;
    // While a builder holds the painting, ordinary rows do not move the list; only the warnings
    // and errors above do.
    if (indent == 0 && vuskSheet1->Redraw())
        vuskSheet1->setTopIndex(vuskSheet1->Count());
    return row;
}

void SyncControl::LogRunHeader(const QString& view)
{
    const QString log = Sync->Settings.LogFile();
    // Works on the file by its name, so it runs before the log is opened for the new entries.
    vuskSyncModule::ThinHistory(log);
    StdLog::OpenLog(log, RegistryLogLevel);
    // Both come from the configuration: shown, never played, and a long value not copied into every run's log.
    QString header = T(3176) + QStringLiteral(" (") + VisibleText::Shown(Sync->Settings.typ, 40) +
                     QStringLiteral("): ") + VisibleText::Shown(Sync->Settings.Name);
    // The finished line reads: caption (type): name (view), with the last parenthesis left out
    // when no view is given.
    if (!view.isEmpty())
        header += QStringLiteral(" (") + view + QLatin1Char(')');
    StdLog::WriteLog(header, 0, StdLog::LogKind::Plain);
}
