#pragma once

#include <QtGlobal>

class SyncControl;

// A group of the main window's views (the start page, the configuration page with its file lists, the
// versions and restores, the protocol): it fills the control's list with its views and answers what happens
// there. The control keeps the list, the bars and the engine, owns one object of each group and routes the
// list's events to the group of the view on display.
class SyncViews
{
public:
    explicit SyncViews(SyncControl& control)
        : m_control(control)
    {}
    virtual ~SyncViews() = default;
    SyncViews(const SyncViews&) = delete;
    SyncViews& operator=(const SyncViews&) = delete;

    // A list row was opened: the view fills what it still holds as a placeholder.
    virtual void RowOpened(qint32 row) { Q_UNUSED(row); }
    // The list's right click (or menu key) in one of the group's views.
    virtual void ContextMenu() {}

protected:
    SyncControl& m_control;
};
