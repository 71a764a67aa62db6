#pragma once

#include <QHash>
#include <QList>

#include <functional>

class QAction;
class QMenu;
class QWidget;

// The popup menus of the main window's control and their entries, made in one place. Each entry has one
// handler: setting another replaces it, so an entry never runs two commands.
class SyncMenus
{
public:
    // Makes every popup with its entries as children of parent, with the designer (German) captions.
    void Build(QWidget* parent);
    // The captions of the loaded language; the designer's ones for German.
    void Translate();
    // The command an entry runs when it is chosen (ticked: its check mark afterwards).
    void setHandler(QAction* entry, std::function<void(bool ticked)> handler);
    void setHandler(QAction* entry, const std::function<void()>& handler);
    // Entries without a handler.
    QList<QAction*> Unhandled() const;
    // Every entry, in the order of the popups.
    QList<QAction*> Entries() const { return m_entries; }

    QMenu* menu_helpmenu = nullptr;
    QAction* menu_help = nullptr;
    QAction* menu_protocollevel = nullptr;
    QAction* menu_bugreport = nullptr;
    QAction* menu_link1 = nullptr;
    QAction* menu_link2 = nullptr;
    QAction* menu_link3 = nullptr;
    QAction* menu_about = nullptr;

    QMenu* menu_options = nullptr;
    QAction* menu_configoptions = nullptr;
    QAction* menu_update = nullptr;

    QMenu* menu_restore = nullptr;
    QAction* menu_restore_orig = nullptr;
    QAction* menu_restore_relocate = nullptr;

    QMenu* menu_popup = nullptr;
    QAction* menu_diff = nullptr;
    QAction* menu_sync_thisfileonly = nullptr;
    QAction* menu_download = nullptr;
    QAction* menu_infos = nullptr;

    QMenu* menu_del = nullptr;
    QAction* menu_del_nn = nullptr;
    QAction* menu_del_nj = nullptr;
    QAction* menu_del_jn = nullptr;
    QAction* menu_del_jj = nullptr;
    QAction* menu_del_sync = nullptr;
    QAction* menu_del_local = nullptr;
    QAction* menu_del_all = nullptr;
    QAction* menu_del_syncall = nullptr;
    QAction* menu_del_allall = nullptr;

    QMenu* menu_restoredel = nullptr;
    QAction* menu_restoredelselected = nullptr;
    QAction* menu_restoredelexpired = nullptr;

    QMenu* menu_cfg = nullptr;
    QAction* menu_cfg1 = nullptr;
    QAction* menu_cfg2 = nullptr;

    QMenu* menu_popuprestore = nullptr;
    QAction* menu_restorerename = nullptr;
    QAction* menu_restoreexpiresnever = nullptr;
    QAction* menu_restoreexport = nullptr;

    QMenu* menu_filter = nullptr;
    QAction* menu_filter_sync = nullptr;
    QAction* menu_filter_all = nullptr;

    QMenu* menu_start = nullptr;
    QAction* menu_start_open = nullptr;
    QAction* menu_start_insertsync = nullptr;
    QAction* menu_start_insertemtpy = nullptr;
    QAction* menu_start_remove = nullptr;
    QAction* menu_start_delete = nullptr;
    QAction* menu_start_up = nullptr;
    QAction* menu_start_down = nullptr;
    QAction* menu_start_btn = nullptr;
    QAction* menu_start_action = nullptr;
    QAction* menu_start_select = nullptr;

    QMenu* menu_extras = nullptr;
    QAction* menu_saveas = nullptr;
    QAction* menu_crosscheck = nullptr;

    QMenu* menu_protocol = nullptr;
    QAction* menu_protocol_deleteall = nullptr;
    QAction* menu_protocol_deletedate = nullptr;
    QAction* menu_protocol_deletelevel = nullptr;

    QMenu* menu_popup_scheduler = nullptr;
    QAction* menu_scheduler_time = nullptr;
    QAction* menu_scheduler_start = nullptr;
    QAction* menu_scheduler_shutdown = nullptr;

    QMenu* popup_open = nullptr;
    QAction* menu_open_selected = nullptr;
    QAction* menu_open_file = nullptr;

private:
    QList<QAction*> m_entries;
    QHash<QAction*, std::function<void(bool)>> m_handlers;
};
