#pragma once

#include <QString>
#include <QWidget>

class QMenu;
class QSystemTrayIcon;

// The hidden form that owns the notification-area icon and turns its clicks into calls on the owner.
// It exists only while the icon is installed.
class StdFormSysTray : public QWidget
{
    Q_OBJECT

public:
    explicit StdFormSysTray(QWidget* parent = nullptr);
    ~StdFormSysTray() override;

    void Init(QWidget* owner, const QString& tip);

    // The icon, while it is shown (for tests and the owner's menu position).
    QSystemTrayIcon* icon() const { return m_icon; }
    void setIcon(QSystemTrayIcon* icon) { m_icon = icon; }

    // The form's own menu "#" with "&Restore", "&Exit " and "x": never shown, kept for its captions.
    QMenu* menu() const { return m_menu; }

private:
    QSystemTrayIcon* m_icon = nullptr;
    QMenu* m_menu;
};
