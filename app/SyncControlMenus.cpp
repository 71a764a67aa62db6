// The captions of the loaded language, and where a popup opens.
#include "app/SyncControl.h"

#include "app/SyncModuleExe.h"
#include "base/StdLog.h"
#include "base/StdRes.h"
#include "controls/sheet/SheetSurface.h"
#include "controls/sheet/vuskSheet.h"
#include "controls/vuskButton.h"
#include "controls/vuskMenuBar.h"
#include "core/SyncEngine.h"

#include <QAction>
#include <QCursor>
#include <QMenu>

#include <utility>

void SyncControl::ResInitialize()
{
    m_menus.Translate();
    const bool translated = StdRes::TranslationOn();
    vuskButtonRatgeber->setCaption(translated ? StdRes::GetText(1169) : QStringLiteral("ausblenden"));
    vuskButtonRatgeberAll->setCaption(translated ? StdRes::GetText(1170) : QStringLiteral("alle ausblenden"));
}

bool SyncControl::ShowPopup(QMenu* menu, int x, int y, bool alignRight)
{
    // A hidden window cannot hold a popup open for anyone: an unattended start would wait for ever.
    if (!window()->isVisible()) {
        const QString line = QStringLiteral("Menü nicht angezeigt (Fenster verborgen): ") + menu->objectName();
        if (!Sync->Settings.Name.isEmpty()) {
            StdLog::OpenLog(Sync->Settings.LogFile(), RegistryLogLevel);
            StdLog::WriteLog(line, 0, StdLog::LogKind::Warning);
            StdLog::OpenLog(QString(), 0);
        }
        RefuseCommand(QStringLiteral("Bei verborgenem Fenster kann niemand im Menü von „") + m_lastCommand +
                      QStringLiteral("“ wählen: der Befehl wird nicht ausgeführt."));
        return false;
    }
    QPoint at = vuskMenuBar1->pos() + QPoint(SheetSurface::px(x), SheetSurface::px(y));
    at = mapToGlobal(at);
    if (alignRight)
        at.rx() -= menu->sizeHint().width();
    menu->exec(at);
    return true;
}

bool SyncControl::ShowPopupAtCursor(QMenu* menu)
{
    if (!window()->isVisible())
        return ShowPopup(menu, 0, 0);
    // Opened by the keyboard, the menu stands at the selected row rather than wherever the mouse is.
    QPoint at = QCursor::pos();
    if (std::exchange(m_popupAtRow, false)) {
        const SheetRow row = vuskSheet1->Selected();
        const int y = row ? SheetSurface::px(row->y2()) : 0;
        at = vuskSheet1->Picture1()->mapToGlobal(QPoint(SheetSurface::px(vuskSheet1->LeftMargin()) + 20, y));
    }
    menu->exec(at);
    return true;
}
