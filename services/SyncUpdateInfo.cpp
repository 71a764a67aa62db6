/*
 * Shows the lines of an update run in a small modal list, and holds the display helpers that the
 * wizard and the embedded update control share. ShowLines fills a window and waits until it is
 * closed; other callers fill the list themselves. The helpers give a list tooltips per row and set
 * colour, weight and text of a status label.
 */
#include "services/SyncUpdateInfo.h"

#include "base/StdRes.h"
#include "controls/sheet/SheetSurface.h"
#include "controls/sheet/vuskSheet.h"

#include <QHelpEvent>
#include <QLabel>
#include <QResizeEvent>
#include <QToolTip>

namespace {
// Design size in pixels (5955 x 2295 twips).
constexpr int kWidth = 397;
constexpr int kHeight = 153;

// Answers the tooltip request of a sheet's row area with the text of the row under the mouse. As a
// child of the sheet it is deleted with it, so m_sheet stays valid.
class RowToolTip : public QObject
{
public:
    explicit RowToolTip(vuskSheet* sheet)
        : QObject(sheet)
        , m_sheet(sheet)
    {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::ToolTip)
            return QObject::eventFilter(watched, event);
        const auto* help = static_cast<QHelpEvent*>(event);
        // The row area measures in twips, 15 to the pixel.
        const SheetRow row = m_sheet->ListItems(m_sheet->RowAtY(help->pos().y() * 15.0));
        // Tabs between columns become three blanks. Where no row lies under the mouse the text is
        // empty, and a tooltip still showing is hidden.
        const QString text = row ? QString(row->Text()).replace(QLatin1Char('\t'), QStringLiteral("   ")) : QString();
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, m_sheet->Picture1());
        return true;
    }

private:
    vuskSheet* m_sheet;
};

} // namespace

// Call it once per sheet, as each call installs a further filter.
void ShowRowTextAsToolTip(vuskSheet* sheet)
{
    sheet->Picture1()->installEventFilter(new RowToolTip(sheet));
}

SyncUpdateInfo::SyncUpdateInfo(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , vuskSheet1(new vuskSheet(this))
{
    const bool translated = StdRes::TranslationOn();
    setWindowTitle(translated ? StdRes::GetText(1045) : QStringLiteral("Info"));
    vuskSheet1->setLeftMargin(0);
    vuskSheet1->setColumns(translated ? StdRes::GetText(1034)
                                      : QStringLiteral("Datei:2600,lokale Version:1500,neue Version:1500"));
    resize(kWidth, kHeight);
    ShowRowTextAsToolTip(vuskSheet1);
    vuskSheet1->setFocus();
}

// The list fills the window at any size.
void SyncUpdateInfo::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    vuskSheet1->setGeometry(0, 0, width(), height());
}

void SyncUpdateInfo::ShowLines(QWidget* owner, const QString& lines)
{
    if (lines.isEmpty())
        return;
    SyncUpdateInfo info(owner);
    // Empty parts are skipped, so the LF at the end adds no blank row: "a", LF, "b", LF gives two
    // rows.
    for (const QString& line : lines.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        info.vuskSheet1->AddItem(line);
    info.vuskSheet1->Refresh();
    info.exec();
}

void SetUpdateStatusLook(QLabel* label, bool red, bool bold)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, red ? QColor(255, 0, 0) : QColor(0, 0, 0));
    label->setPalette(palette);
    QFont font = label->font();
    font.setBold(bold);
    label->setFont(font);
}

// The colour stays as SetUpdateStatusLook last set it.
void ShowUpdateStatus(QLabel* label, const QString& text)
{
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    label->setText(text);
}
