#include "base/ui/StdFormSysTray.h"

#include "base/StdRes.h"
#include "base/ui/StdSysTray.h"

#include <QMenu>
#include <QSystemTrayIcon>

StdFormSysTray::StdFormSysTray(QWidget* parent)
    : QWidget(parent)
    , menu_(new QMenu(QStringLiteral("#"), this))
{
    setWindowTitle(QStringLiteral("#"));
    menu_->addAction(QStringLiteral("&Restore"));
    menu_->addAction(QStringLiteral("&Exit "));
    menu_->addAction(QStringLiteral("x"));
    if (StdRes::TranslationOn()) {
        const QList<QAction*> actions = menu_->actions();
        actions.at(0)->setText(QStringLiteral("&") + StdRes::GetText(2024));
        actions.at(1)->setText(QStringLiteral("&") + StdRes::GetText(1038) + QStringLiteral(" "));
    }
}

StdFormSysTray::~StdFormSysTray()
{
    if (icon_) {
        icon_->hide();
        delete icon_;
    }
}

void StdFormSysTray::Init(QWidget* owner, const QString& tip)
{
    StdSysTray::AddIcon(this, owner, tip);
}
