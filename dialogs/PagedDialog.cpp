/*
 * Runs a dialog around a page list in which the selected row decides which frame is visible. A
 * derived class adds its pages with addPage and then calls finishPages, which selects row 1.
 * Clicks in the list, keys caught by eventFilter and calls of showPage end in pageChosen, which
 * reads the row from the sheet and sets the header and the frames. The buttons and reject go
 * through answer, which records Tag and ends the dialog. A resize places the fixed parts and
 * passes the panel size to layoutPages.
 */
#include "dialogs/PagedDialog.h"

#include "base/StdRes.h"
#include "controls/sheet/SheetSurface.h"
#include "controls/sheet/vuskSheet.h"
#include "controls/vuskButton.h"
#include "dialogs/Forms.h"

#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>

namespace {

// At 15 twips to the pixel this gives 8 pixels.
constexpr int kGap = 120 / 15; // 120 twips
constexpr int kListWidth = 152;
constexpr int kTop = 8;
constexpr int kHeaderHeight = 26;
constexpr int kButtonHeight = 25;

} // namespace

PagedDialog::PagedDialog(QWidget* owner, const QString& caption)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(caption);
    vuskSheet1 = new vuskSheet(this);
    LabelKopf = new QLabel(this);
    // A label does not paint its own background by default; without this the grey set below would
    // not show.
    LabelKopf->setAutoFillBackground(true);
    QPalette header = LabelKopf->palette();
    header.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
    header.setColor(QPalette::WindowText, Qt::white);
    LabelKopf->setPalette(header);
    QFont headerFont = LabelKopf->font();
    headerFont.setPointSizeF(13.5);
    LabelKopf->setFont(headerFont);

    vuskButton2 = DialogParts::Button(QStringLiteral("Abbrechen"), QStringLiteral("22"), this);
    vuskButton2->setCancel(true);
    vuskButton1 = DialogParts::Button(QStringLiteral("Ok"), QStringLiteral("24"), this);
    vuskButton1->setDefault(true);
    connect(vuskButton1, &vuskButton::Click, this, [this] { answer(QStringLiteral("*")); });
    connect(vuskButton2, &vuskButton::Click, this, [this] { answer(QString()); });

    vuskSheet1->setFlags(QStringLiteral("singleselect alwaysselect nopulldown"));
    vuskSheet1->setColumns(StdRes::GetText(3075) + QStringLiteral(":*"));
    connect(vuskSheet1, &vuskSheet::Click, this, &PagedDialog::pageChosen);
    // Key presses can arrive at the sheet or at its Picture1, so eventFilter watches both.
    vuskSheet1->installEventFilter(this);
    vuskSheet1->Picture1()->installEventFilter(this);
}

QFrame* PagedDialog::addPage(const QString& name)
{
    auto* page = new QFrame(this);
    page->hide();
    // Position and row must stay in step: row n shows m_pages[n - 1], so a page and its row are
    // added together.
    m_pages.append(page);
    vuskSheet1->AddItem(name);
    return page;
}

void PagedDialog::finishPages()
{
    if (StdRes::TranslationOn()) {
        vuskButton2->setCaption(StdRes::GetText(2007));
        vuskButton1->setCaption(StdRes::GetText(1192));
    }
    setTabOrder(vuskButton2, vuskButton1);
    showPage(1);
    vuskSheet1->Refresh();
    vuskSheet1->setFocus();
}

int PagedDialog::currentPage() const
{
    for (int i = 0; i < m_pages.size(); ++i) {
        // isHidden tells the chosen page even before the dialog is on screen, when isVisible would
        // still be false for the pages.
        if (!m_pages[i]->isHidden())
            return i + 1;
    }
    return 0;
}

void PagedDialog::showPage(int page)
{
    // The row must be set first, because pageChosen takes no argument and reads it back from the
    // sheet.
    vuskSheet1->setSelectedIndex(page);
    pageChosen();
}

void PagedDialog::pageChosen()
{
    const qint32 row = vuskSheet1->SelectedIndex();
    // A row without a page leaves the header and the visible page as they are.
    if (row < 1 || row > m_pages.size())
        return;
    LabelKopf->setText(QLatin1Char(' ') + vuskSheet1->ListItems(row)->Text());
    for (int i = 0; i < m_pages.size(); ++i)
        m_pages[i]->setVisible(i + 1 == row);
}

void PagedDialog::answer(const QString& tag)
{
    // Tag is set before the dialog ends, so the caller finds the answer as soon as the modal loop
    // returns.
    Tag = tag;
    hide();
    done(tag.isEmpty() ? QDialog::Rejected : QDialog::Accepted);
}

// QDialog calls this for Escape, which therefore clears Tag just as vuskButton2 does.
void PagedDialog::reject()
{
    answer(QString());
}

void PagedDialog::closeEvent(QCloseEvent* event)
{
    // No close box: only "Ok" and "Abbrechen" end the dialog.
    if (isVisible())
        event->ignore();
    else
        QDialog::closeEvent(event);
}

bool PagedDialog::eventFilter(QObject* watched, QEvent* event)
{
    // The page list follows the arrow keys, Home and End.
    const bool list = watched == vuskSheet1 || watched == static_cast<QObject*>(vuskSheet1->Picture1());
    if (list && event->type() == QEvent::KeyPress) {
        const qint32 row = vuskSheet1->SelectedIndex();
        qint32 next = row;
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Down:
            next = qMin(row + 1, vuskSheet1->Count());
            break;
        case Qt::Key_Up:
            next = qMax(row - 1, 1);
            break;
        case Qt::Key_Home:
            next = 1;
            break;
        case Qt::Key_End:
            next = vuskSheet1->Count();
            break;
        default:
            return QDialog::eventFilter(watched, event);
        }
        if (next != row)
            showPage(next);
        // The key is consumed even when the row stays the same, as with Down on the last row, so
        // the list does not handle it a second time.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void PagedDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    const int w = width();
    const int h = height();
    // For a dialog of 600 x 400 pixels: bottomSpace is 41, left 168 and panelTop 38, which leaves
    // a panel of 424 x 321.
    const int bottomSpace = 2 * kGap + kButtonHeight;
    const int left = kGap + kListWidth + kGap;
    const int panelTop = kTop + kHeaderHeight + 4;
    const int panelWidth = w - left - kGap;
    const int panelHeight = h - bottomSpace - panelTop;
    vuskSheet1->setGeometry(kGap, kTop, kListWidth, h - bottomSpace - kTop);
    LabelKopf->setGeometry(left, kTop, panelWidth, kHeaderHeight);
    // Hidden pages get the size too, so choosing another page needs no new layout.
    for (QFrame* page : m_pages)
        page->setGeometry(left, panelTop, panelWidth, panelHeight);
    vuskButton1->setGeometry(w - kGap - 90, h - kGap - kButtonHeight, 90, kButtonHeight);
    // This place is reckoned from vuskButton1, which must be placed first: at a width of 600 they
    // start at 384 and 502.
    vuskButton2->setGeometry(vuskButton1->x() - kGap - 110, h - kGap - kButtonHeight, 110, kButtonHeight);
    layoutPages(panelWidth, panelHeight);
}

namespace DialogParts {

QLabel* Label(const QString& text, QWidget* parent, bool wrap)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(wrap);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

void Bold(QWidget* widget)
{
    Forms::Bold(widget);
}

void Grey(QWidget* widget)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, QColor(128, 128, 128));
    widget->setPalette(palette);
}

vuskButton* Button(const QString& caption, const QString& icon, QWidget* parent)
{
    auto* button = new vuskButton(parent);
    button->setCaption(caption);
    if (!icon.isEmpty())
        button->setIcon(icon);
    return button;
}

} // namespace DialogParts
