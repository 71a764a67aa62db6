/*
 * Asks the user to pick one file from a list and returns the text of the picked row. Choose
 * creates the dialog on the stack, fills the sheet, runs it modally and reads the answer once
 * exec() has returned. The click and double-click handlers pass their outcome to Choose through
 * Tag, so the return value of exec() is not looked at.
 */
#include "app/SyncTarget.h"

#include "base/StdRes.h"
#include "controls/sheet/SheetSurface.h"
#include "controls/sheet/vuskSheet.h"
#include "controls/vuskButton.h"

namespace {

int px(qint32 twips)
{
    return SheetSurface::px(twips);
}

} // namespace

SyncTarget::SyncTarget(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setFixedSize(px(4680), px(3240));
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSizeF(8.25);
    setFont(font);
    vuskSheet1 = new vuskSheet(this);
    vuskSheet1->setGeometry(px(120), px(120), px(4455), px(2415));
    vuskSheet1->setColumns(QStringLiteral(":*"));
    vuskSheet1->setLeftMargin(0);
    vuskButton2 = new vuskButton(this);
    vuskButton2->setCaption(QStringLiteral("Ok"));
    vuskButton2->setIcon(QStringLiteral("ok"));
    // The right edge is 3240 + 1335 = 4575 twips, the same as the sheet's 120 + 4455, so both line
    // up.
    vuskButton2->setGeometry(px(3240), px(2760), px(1335), px(375));
    vuskButton1 = new vuskButton(this);
    vuskButton1->setCaption(QStringLiteral("Abbrechen"));
    vuskButton1->setIcon(QStringLiteral("error"));
    vuskButton1->setGeometry(px(1680), px(2760), px(1455), px(375));
    if (StdRes::TranslationOn()) {
        vuskButton2->setCaption(StdRes::GetText(1192));
        vuskButton1->setCaption(StdRes::GetText(2007));
    }
    connect(vuskButton2, &vuskButton::Click, this, [this] {
        if (!vuskButton2->Enabled())
            return;
        Tag = QStringLiteral("*");
        accept();
    });
    connect(vuskButton1, &vuskButton::Click, this, [this] {
        Tag.clear();
        reject();
    });
    connect(vuskSheet1, &vuskSheet::DblClick, this, [this](qint32, qint16) {
        Tag = QStringLiteral("*");
        accept();
    });
}

QString SyncTarget::Choose(const QStringList& files, const QString& caption)
{
    SyncTarget dialog;
    dialog.setWindowTitle(caption);
    for (const QString& file : files)
        dialog.vuskSheet1->AddItem(file);
    dialog.vuskSheet1->setFlags(QStringLiteral("singleselect alwaysselect"));
    dialog.vuskSheet1->setSelectedIndex(1);
    dialog.vuskButton2->setEnabled(dialog.vuskSheet1->Count() > 0);
    dialog.vuskButton2->setFocus();
    dialog.exec();
    // A row can still be selected after Abbrechen, so an empty Tag decides first. Without a
    // selected row, as with no files, the result is empty too.
    const SheetRow row = dialog.vuskSheet1->Selected();
    return dialog.Tag.isEmpty() || !row ? QString() : row->Text();
}
