#include "services/SyncUpdateInfo.h"

#include "base/StdRes.h"
#include "controls/sheet/vuskSheet.h"

#include <QLabel>
#include <QResizeEvent>

namespace {
// Design size in pixels (5955 x 2295 twips).
constexpr int kWidth = 397;
constexpr int kHeight = 153;
} // namespace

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
    vuskSheet1->setFocus();
}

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

void ShowUpdateStatus(QLabel* label, const QString& text)
{
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    label->setText(text);
}
