/*
 * Builds the hidden widget that carries the tray icon and a menu of captions, leaves the adding of
 * the icon to StdSysTray::AddIcon, and takes the icon down when it is destroyed.
 */
#include "base/ui/StdFormSysTray.h"

#include "base/StdRes.h"
#include "base/ui/StdSysTray.h"

#include <QMenu>
#include <QSystemTrayIcon>

StdFormSysTray::StdFormSysTray(QWidget* parent)
    : QWidget(parent)
    , m_menu(new QMenu(QStringLiteral("#"), this))
{
    setWindowTitle(QStringLiteral("#"));
    m_menu->addAction(QStringLiteral("&Restore"));
    m_menu->addAction(QStringLiteral("&Exit "));
    m_menu->addAction(QStringLiteral("x"));
    if (StdRes::TranslationOn()) {
        // The captions are replaced by position, so the order of the addAction calls above must
        // stay; "x" is not translated.
        const QList<QAction*> actions = m_menu->actions();
        actions.at(0)->setText(QStringLiteral("&") + StdRes::GetText(2024));
        actions.at(1)->setText(QStringLiteral("&") + StdRes::GetText(1038) + QStringLiteral(" "));
    }
}

StdFormSysTray::~StdFormSysTray()
{
    // Deleting the icon here also takes it off its parent's list of children, so QWidget's
    // destructor does not delete it again.
    if (m_icon) {
        m_icon->hide();
        delete m_icon;
    }
}

void StdFormSysTray::Init(QWidget* owner, const QString& tip)
{
    StdSysTray::AddIcon(this, owner, tip);
}
