// The popup menus of the control: their entries with the designer captions and text numbers, the
// captions of the loaded language, and where a popup opens.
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

namespace {

// One entry of a popup: its name, the designer (German) caption, the number of the text that replaces it
// in another language (0: none), and whether "..." follows that text. A name "-" is a separator.
struct Entry
{
    const char* name;
    const char* caption;
    qint16 number;
    bool dots;
};

struct Popup
{
    const char* name;
    std::initializer_list<Entry> entries;
};

const Entry Separator{"-", "-", 0, false};

// Designer order of every popup but the source menu, which is built from the configuration.
const std::initializer_list<Popup> Popups{
    {"menu_helpmenu",
     {{"menu_help", "Hilfe", 2038, false},
      Separator,
      {"menu_protocollevel", "Protokoll-Level erhöhen", 9046, false},
      {"menu_bugreport", "Problem-Bericht senden...", 9047, true},
      Separator,
      {"menu_link1", "Webseite: Homepage", 1160, false},
      {"menu_link2", "Webseite: Benutzer-Anleitung", 1161, false},
      {"menu_link3", "Webseite: FAQ", 1162, false},
      Separator,
      {"menu_about", "über...", 1075, false}}},
    {"menu_options",
     {{"menu_configoptions", "globale Optionen...", 1164, false},
      Separator,
      {"menu_update", "Online-Aktualisierung Tandrel", 2020, false}}},
    {"menu_restore",
     {{"menu_restore_orig", "Originalverzeichnis", 1062, false},
      {"menu_restore_relocate", "Anderes Verzeichnis", 1024, false}}},
    {"menu_popup",
     {{"menu_diff", "Differenz anzeigen", 2011, false},
      Separator,
      {"menu_sync_thisfileonly", "nur diese Datei synchronisieren", 1060, false},
      Separator,
      {"menu_download", "diese Datei aus dem Sync-Verzeichnis laden", 1035, false},
      Separator,
      {"menu_infos", "Eigenschaften", 2013, false}}},
    {"menu_del",
     {{"menu_del_nn", "markierte Datei(en) aus Sync-Liste entfernen", 1050, false},
      {"menu_del_nj", "markierte Datei(en) aus Sync-Liste entfernen + im SyncFolder löschen", 1051, false},
      {"menu_del_jn", "markierte Datei(en) aus Sync-Liste entfernen + lokal löschen", 1052, false},
      {"menu_del_jj",
       "markierte Datei(en) aus Sync-Liste entfernen + lokal löschen + im SyncFolder löschen",
       1053,
       false},
      {"menu_del_sync", "markierte Datei(en) nur im Sync-Verzeichnis löschen", 1054, false},
      {"menu_del_local", "markierte Datei(en) nur lokal löschen", 1055, false},
      Separator,
      {"menu_del_all", "alle Dateien aus Sync-Liste entfernen", 1020, false},
      {"menu_del_syncall", "alle Dateien im Sync-Verzeichnis löschen", 1021, false},
      {"menu_del_allall", "alle Dateien im Sync-Verzeichnis löschen und aus Sync-Liste entfernen", 1102, false}}},
    {"menu_restoredel",
     {{"menu_restoredelselected", "markierte Backup-Sätze", 1049, false},
      {"menu_restoredelexpired", "abgelaufene Backup-Sätze", 1016, false}}},
    {"menu_cfg",
     {{"menu_cfg1", "lokale Dateien/Pfade hinzufügen oder löschen", 1158, false},
      {"menu_cfg2",
       "auch Dateien, die bereits im Sync-Verzeichnis enthalten sind, hinzufügen oder löschen",
       1159,
       false}}},
    {"menu_popuprestore",
     {{"menu_restorerename", "Umbenennen", 1076, false},
      {"menu_restoreexpiresnever", "Läuft nie ab", 2015, false},
      {"menu_restoreexport", "Exportieren in Pfad", 1186, false}}},
    {"menu_filter",
     {{"menu_filter_sync", "nur echte Abgleich-Aktionen anzeigen", 1103, false},
      {"menu_filter_all", "alle Aktionen anzeigen", 1104, false}}},
    {"menu_start",
     {{"menu_start_open", "Öffnen", 2035, false},
      Separator,
      {"menu_start_insertsync", "Einfügen .sync-Datei", 1150, false},
      {"menu_start_insertemtpy", "Einfügen Leerzeile", 1151, false},
      {"menu_start_remove", "Eintrag entfernen", 1152, false},
      {"menu_start_delete", "Löschen .sync-Datei", 1153, false},
      Separator,
      {"menu_start_up", "Reihenfolge: nach oben", 1154, false},
      {"menu_start_down", "Reihenfolge: nach unten", 1155, false},
      Separator,
      {"menu_start_btn", "als Button anzeigen", 1156, false},
      {"menu_start_action", "Dateisystem-Aktion festlegen", 2040, false},
      {"menu_start_select", "beim Start öffnen", 1157, false}}},
    {"menu_extras",
     {{"menu_saveas", "Speichern unter...", 2039, true}, Separator, {"menu_crosscheck", "Cross-Check", 1171, false}}},
    {"menu_protocol",
     {{"menu_protocol_deleteall", "alle löschen", 1172, false},
      {"menu_protocol_deletedate", "bis Datum löschen", 1173, false},
      {"menu_protocol_deletelevel", "Level löschen", 1174, false}}},
    {"menu_popup_scheduler",
     {{"menu_scheduler_time", "Ausführen zu bestimmten Uhrzeiten", 1189, false},
      {"menu_scheduler_start", "Ausführen beim Start von Windows", 1190, false},
      {"menu_scheduler_shutdown", "Ausführen beim Beenden von Windows", 1191, false}}},
    {"popup_open",
     {{"menu_open_selected", "markierte Konfiguration öffnen", 9048, false},
      Separator,
      {"menu_open_file", "Datei öffnen...", 9049, true}}},
};

// Entries with a check mark.
const std::initializer_list<const char*> Checkable{"menu_protocollevel",
                                                   "menu_filter_sync",
                                                   "menu_filter_all",
                                                   "menu_restoreexpiresnever",
                                                   "menu_scheduler_time",
                                                   "menu_scheduler_start",
                                                   "menu_scheduler_shutdown",
                                                   "menu_start_btn",
                                                   "menu_start_select"};

const char* const DesignerCaption = "designerCaption";
const char* const TextNumber = "textNumber";
const char* const WithDots = "withDots";

} // namespace

void SyncControl::BuildPopupMenus()
{
    for (const Popup& popup : Popups) {
        auto* menu = new QMenu(this);
        menu->setObjectName(QString::fromLatin1(popup.name));
        menu->setTitle(QStringLiteral("#"));
        m_popups.insert(menu->objectName(), menu);
        for (const Entry& entry : popup.entries) {
            if (qstrcmp(entry.name, "-") == 0) {
                menu->addSeparator();
                continue;
            }
            QAction* action = menu->addAction(QString::fromUtf8(entry.caption));
            action->setObjectName(QString::fromLatin1(entry.name));
            action->setProperty(DesignerCaption, action->text());
            action->setProperty(TextNumber, entry.number);
            action->setProperty(WithDots, entry.dots);
            for (const char* name : Checkable)
                if (qstrcmp(entry.name, name) == 0)
                    action->setCheckable(true);
            m_entries.insert(action->objectName(), action);
        }
    }
    MenuEntry(QStringLiteral("menu_filter_sync"))->setChecked(true);
}

QMenu* SyncControl::PopupMenu(const QString& name) const
{
    return m_popups.value(name);
}

QAction* SyncControl::MenuEntry(const QString& name) const
{
    return m_entries.value(name);
}

void SyncControl::ResInitialize()
{
    // German shows the designer captions; they come back too when a session switches back to German.
    const bool translated = StdRes::TranslationOn();
    for (QAction* action : std::as_const(m_entries)) {
        const qint16 number = qint16(action->property(TextNumber).toInt());
        if (!translated || number == 0) {
            action->setText(action->property(DesignerCaption).toString());
            continue;
        }
        QString caption = StdRes::GetText(number);
        if (action->property(WithDots).toBool())
            caption += QStringLiteral("...");
        action->setText(caption);
    }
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
