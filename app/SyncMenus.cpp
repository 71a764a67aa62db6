/*
 * Builds the popup menus of the program from one static table and connects their entries to
 * handlers. Build creates the menus and actions, stores the pointers in the members the table
 * names and keeps the caption data on each action as properties. Translate sets the captions again
 * from those properties, and setHandler decides what a click does. Build has to run first, because
 * the other methods work on the actions it creates; handlers may be set or replaced at any time
 * after that.
 */
#include "app/SyncMenus.h"

#include "base/StdRes.h"

#include <QAction>
#include <QMenu>

namespace {

// One entry of a popup: its member, the designer (German) caption, the number of the text that replaces it
// in another language (0: none), whether "..." follows that text and whether it has a check mark. A null
// member is a separator.
struct Entry
{
    QAction* SyncMenus::*member;
    const char* name;
    const char* caption;
    qint16 number;
    bool dots;
    bool checkable;
};

// One popup menu with its entries in display order. The list does not own its entries: copying a
// Popup copies no entries, and they last only because the table below lives at namespace scope.
struct Popup
{
    QMenu* SyncMenus::*member;
    const char* name;
    std::initializer_list<Entry> entries;
};

// Build recognises a separator by the null member alone and does not read the other values. It is
// defined before the table because the table copies it.
const Entry Separator{nullptr, "-", "-", 0, false, false};

// Supplies the first two values of a Popup or an Entry from one name, so the member and the object
// name cannot drift apart: ENTRY(menu_help) gives &SyncMenus::menu_help, "menu_help". Both structs
// must therefore keep member and name as their first two fields, in this order.
#define ENTRY(name) &SyncMenus::name, #name

// Designer order of every popup but the source menu, which is built from the configuration.
const std::initializer_list<Popup> Popups{
    {ENTRY(menu_helpmenu),
     {{ENTRY(menu_help), "Hilfe", 2038, false, false},
      Separator,
      {ENTRY(menu_protocollevel), "Protokoll-Level erhöhen", 9046, false, true},
      {ENTRY(menu_bugreport), "Problem-Bericht senden...", 9047, true, false},
      Separator,
      {ENTRY(menu_link1), "Webseite: Homepage", 1160, false, false},
      {ENTRY(menu_link2), "Webseite: Benutzer-Anleitung", 1161, false, false},
      {ENTRY(menu_link3), "Webseite: FAQ", 1162, false, false},
      Separator,
      {ENTRY(menu_about), "über...", 1075, false, false}}},
    {ENTRY(menu_options),
     {{ENTRY(menu_configoptions), "globale Optionen...", 1164, false, false},
      Separator,
      {ENTRY(menu_update), "Online-Aktualisierung Tandrel", 2020, false, false}}},
    {ENTRY(menu_restore),
     {{ENTRY(menu_restore_orig), "Originalverzeichnis", 1062, false, false},
      {ENTRY(menu_restore_relocate), "Anderes Verzeichnis", 1024, false, false}}},
    {ENTRY(menu_popup),
     {{ENTRY(menu_diff), "Differenz anzeigen", 2011, false, false},
      Separator,
      {ENTRY(menu_sync_thisfileonly), "nur diese Datei synchronisieren", 1060, false, false},
      Separator,
      {ENTRY(menu_download), "diese Datei aus dem Sync-Verzeichnis laden", 1035, false, false},
      Separator,
      {ENTRY(menu_infos), "Eigenschaften", 2013, false, false}}},
    {ENTRY(menu_del),
     {{ENTRY(menu_del_nn), "markierte Datei(en) aus Sync-Liste entfernen", 1050, false, false},
      {ENTRY(menu_del_nj), "markierte Datei(en) aus Sync-Liste entfernen + im SyncFolder löschen", 1051, false, false},
      {ENTRY(menu_del_jn), "markierte Datei(en) aus Sync-Liste entfernen + lokal löschen", 1052, false, false},
      {ENTRY(menu_del_jj),
       "markierte Datei(en) aus Sync-Liste entfernen + lokal löschen + im SyncFolder löschen",
       1053,
       false,
       false},
      {ENTRY(menu_del_sync), "markierte Datei(en) nur im Sync-Verzeichnis löschen", 1054, false, false},
      {ENTRY(menu_del_local), "markierte Datei(en) nur lokal löschen", 1055, false, false},
      Separator,
      {ENTRY(menu_del_all), "alle Dateien aus Sync-Liste entfernen", 1020, false, false},
      {ENTRY(menu_del_syncall), "alle Dateien im Sync-Verzeichnis löschen", 1021, false, false},
      {ENTRY(menu_del_allall),
       "alle Dateien im Sync-Verzeichnis löschen und aus Sync-Liste entfernen",
       1102,
       false,
       false}}},
    {ENTRY(menu_restoredel),
     {{ENTRY(menu_restoredelselected), "markierte Backup-Sätze", 1049, false, false},
      {ENTRY(menu_restoredelexpired), "abgelaufene Backup-Sätze", 1016, false, false}}},
    {ENTRY(menu_cfg),
     {{ENTRY(menu_cfg1), "lokale Dateien/Pfade hinzufügen oder löschen", 1158, false, false},
      {ENTRY(menu_cfg2),
       "auch Dateien, die bereits im Sync-Verzeichnis enthalten sind, hinzufügen oder löschen",
       1159,
       false,
       false}}},
    {ENTRY(menu_popuprestore),
     {{ENTRY(menu_restorerename), "Umbenennen", 1076, false, false},
      {ENTRY(menu_restoreexpiresnever), "Läuft nie ab", 2015, false, true},
      {ENTRY(menu_restoreexport), "Exportieren in Pfad", 1186, false, false}}},
    {ENTRY(menu_filter),
     {{ENTRY(menu_filter_sync), "nur echte Abgleich-Aktionen anzeigen", 1103, false, true},
      {ENTRY(menu_filter_all), "alle Aktionen anzeigen", 1104, false, true}}},
    {ENTRY(menu_start),
     {{ENTRY(menu_start_open), "Öffnen", 2035, false, false},
      Separator,
      {ENTRY(menu_start_insertsync), "Einfügen .sync-Datei", 1150, false, false},
      {ENTRY(menu_start_insertemtpy), "Einfügen Leerzeile", 1151, false, false},
      {ENTRY(menu_start_remove), "Eintrag entfernen", 1152, false, false},
      {ENTRY(menu_start_delete), "Löschen .sync-Datei", 1153, false, false},
      Separator,
      {ENTRY(menu_start_up), "Reihenfolge: nach oben", 1154, false, false},
      {ENTRY(menu_start_down), "Reihenfolge: nach unten", 1155, false, false},
      Separator,
      {ENTRY(menu_start_btn), "als Button anzeigen", 1156, false, true},
      {ENTRY(menu_start_action), "Dateisystem-Aktion festlegen", 2040, false, false},
      {ENTRY(menu_start_select), "beim Start öffnen", 1157, false, true}}},
    {ENTRY(menu_extras),
     {{ENTRY(menu_saveas), "Speichern unter...", 2039, true, false},
      Separator,
      {ENTRY(menu_crosscheck), "Cross-Check", 1171, false, false}}},
    {ENTRY(menu_protocol),
     {{ENTRY(menu_protocol_deleteall), "alle löschen", 1172, false, false},
      {ENTRY(menu_protocol_deletedate), "bis Datum löschen", 1173, false, false},
      {ENTRY(menu_protocol_deletelevel), "Level löschen", 1174, false, false}}},
    {ENTRY(menu_popup_scheduler),
     {{ENTRY(menu_scheduler_time), "Ausführen zu bestimmten Uhrzeiten", 1189, false, true},
      {ENTRY(menu_scheduler_start), "Ausführen beim Start von Windows", 1190, false, true},
      {ENTRY(menu_scheduler_shutdown), "Ausführen beim Beenden von Windows", 1191, false, true}}},
    {ENTRY(popup_open),
     {{ENTRY(menu_open_selected), "markierte Konfiguration öffnen", 9048, false, false},
      Separator,
      {ENTRY(menu_open_file), "Datei öffnen...", 9049, true, false}}},
};

#undef ENTRY

// Names of the dynamic properties that Build writes on each action and Translate reads back. The
// designer caption needs its own copy because Translate overwrites the text of the action.
const char* const DesignerCaption = "designerCaption";
const char* const TextNumber = "textNumber";
const char* const WithDots = "withDots";

} // namespace

// Meant to run once: a second run would create a second set of menus, point the members at it and
// leave the first actions in m_entries as well. The menus belong to parent, which deletes them.
void SyncMenus::Build(QWidget* parent)
{
    for (const Popup& popup : Popups) {
        auto* menu = new QMenu(parent);
        menu->setObjectName(QString::fromLatin1(popup.name));
        menu->setTitle(QStringLiteral("#"));
        // Writes through the pointer to member, so the row for menu_popup sets this->menu_popup.
        this->*popup.member = menu;
        for (const Entry& entry : popup.entries) {
            // Must be tested before the member is used below, since a null member pointer cannot
            // be dereferenced. Separators are not entered in m_entries, so Translate and Unhandled
            // do not see them.
            if (!entry.member) {
                menu->addSeparator();
                continue;
            }
            // The captions contain umlauts and are read as UTF-8; the object names are plain
            // identifiers, for which Latin-1 is enough.
            QAction* action = menu->addAction(QString::fromUtf8(entry.caption));
            action->setObjectName(QString::fromLatin1(entry.name));
            action->setProperty(DesignerCaption, action->text());
            action->setProperty(TextNumber, entry.number);
            action->setProperty(WithDots, entry.dots);
            action->setCheckable(entry.checkable);
            this->*entry.member = action;
            m_entries << action;
            // The handler is looked up at the click, not here, so one set after Build takes
            // effect; without one the click does nothing. The local copy stays valid even if the
            // handler replaces itself while it runs. For an entry with a check mark, ticked is the
            // new state; for the others it is false. The lambda keeps this, so the SyncMenus
            // object must exist as long as its entries can be triggered.
            QObject::connect(action, &QAction::triggered, action, [this, action](bool ticked) {
                if (const auto handler = m_handlers.value(action))
                    handler(ticked);
            });
        }
    }
    // Starts with the first filter entry ticked. No handler runs, because setChecked does not emit
    // triggered. The two filter entries are in no action group here, so ticking one does not
    // untick the other by itself.
    menu_filter_sync->setChecked(true);
}

// Can be called again after each change of language, because it starts from the stored properties
// and not from the text now shown.
void SyncMenus::Translate()
{
    // German shows the designer captions; they come back too when a session switches back to German.
    const bool translated = StdRes::TranslationOn();
    for (QAction* action : std::as_const(m_entries)) {
        const qint16 number = qint16(action->property(TextNumber).toInt());
        // An entry with number 0 keeps its designer caption in every language.
        if (!translated || number == 0) {
            action->setText(action->property(DesignerCaption).toString());
            continue;
        }
        QString caption = StdRes::GetText(number);
        // Only the flag adds the dots, not the designer caption: menu_bugreport gets text 9047
        // plus "...", while menu_configoptions shows text 1164 as it comes, although its German
        // caption ends in dots.
        if (action->property(WithDots).toBool())
            caption += QStringLiteral("...");
        action->setText(caption);
    }
}

// Replaces an earlier handler of the same entry. Call it after Build, which sets the entry
// pointers used as keys.
void SyncMenus::setHandler(QAction* entry, std::function<void(bool)> handler)
{
    m_handlers.insert(entry, std::move(handler));
}

// For handlers that do not need the check state. The handler must not be empty: once wrapped it
// would pass the check made at the click and throw std::bad_function_call.
void SyncMenus::setHandler(QAction* entry, const std::function<void()>& handler)
{
    setHandler(entry, [handler](bool) { handler(); });
}

// Lists the entries without a handler, in table order. It looks only for the key, so an entry
// given an empty function counts as handled although its click does nothing.
QList<QAction*> SyncMenus::Unhandled() const
{
    QList<QAction*> open;
    for (QAction* action : m_entries)
        if (!m_handlers.contains(action))
            open << action;
    return open;
}
