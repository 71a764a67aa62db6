#pragma once

#include <QObject>

class QWidget;
class WindowTitleServer;

// Makes a window findable by its title from other processes (StdTask::CloseWindowByTitle): registered
// while it is a visible window without an owner, under its current title; a close request closes it
// like its close box. Lives as a child of the window.
class WindowTitleRegistration : public QObject
{
    Q_OBJECT

public:
    static WindowTitleRegistration* attach(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit WindowTitleRegistration(QWidget* window);
    void update();

    QWidget* m_window;
    WindowTitleServer* m_server;
};
