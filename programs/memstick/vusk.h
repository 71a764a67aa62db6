#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QAction;
class QCheckBox;
class QFile;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTimer;
class WindowTitleServer;

// The drive watcher's window and the watcher itself: it sits in the notification area, checks the drive
// letters once a second and starts the program named by the "MemStick" setting from each drive that has
// just come up. Opened from the icon, the window is the settings page.
class vusk : public QWidget
{
    Q_OBJECT

public:
    static constexpr const char* Caption = "Tandrel USB-Memorystick-Erkenner";
    static constexpr const char* RunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    static constexpr const char* RunValue = "ZuriDARErude";
    static constexpr const char* SettingsKey = "Software\\vusk\\Sync";
    static constexpr const char* SettingsValue = "MemStick";
    // The SHA-256 of each program the stick installer wrote onto a stick and its size, "hash:size", most
    // recent first, "," between. Earlier versions noted the hash alone: such a note starts nothing, as its
    // size is not known.
    static constexpr const char* ProgramsValue = "MemStickSha256";
    static constexpr int RememberedPrograms = 8;
    static constexpr int DriveCount = 26;

    explicit vusk(QWidget* parent = nullptr);
    ~vusk() override;

    // What the window does when it loads: icon, drives present now, settings, and either watching
    // hidden or showing the window for the user to set it up.
    void Load();

    // Called by the notification-area icon.
    Q_INVOKABLE void SysTrayActivate();
    Q_INVOKABLE void SysTrayMenu();

    // Check1 as 0 clear, 1 checked, 2 grayed.
    int Check1Value() const;
    void SetCheck1Value(int value);

    // One look at the drive letters (the timer's tick).
    void CheckDrives();
    void OnNewDrive(QChar letter);
    // Starts the program open as program (path names it in the log and to the program itself) from the
    // stick mounted at stick, with an environment that names no plugin or library folder on it.
    // copy is the sealed copy that runs; program, the stick's file, says whether it may.
    void StartProgram(const QString& path, const QFile& program, const QFile& copy, const QString& stick);
    // How many of the programs started from sticks still run; the ended ones are reaped.
    int RunningPrograms();
    // The width a window needs for the whole title in a window manager's title bar.
    static int TitleBarWidth(const QString& title);

    // The program file of this process, and the Run value that names it (quoted when it holds a blank).
    static QString OwnPath();
    static QString OwnRunValue();
    // The Run value that names a watcher program.
    static QString RunValueOf(const QString& path);

    // The program path of the setting on a drive that came up: a path beginning with "\" lies on that
    // drive below its mount point, a path with a drive letter on that letter's drive; any other text
    // stays as it is. "" when the path would leave the drive (a ".." part) or the drive has no folder.
    static QString ProgramOnDrive(const QString& setting, const QString& mountPoint);
    // The folder the program starts in: the folder of the file the whole path names, else the folder of
    // its first word.
    static QString WorkingFolder(const QString& path);

    // Opens a regular file for reading without waiting on a FIFO or device; false when it is none.
    static bool OpenProgram(QFile& file, const QString& path);
    // The SHA-256 of a file's content in hex; "" when it cannot be read.
    static QString ProgramHash(const QString& path);
    static QString ProgramHash(QFile& program);
    // Notes a program the stick installer wrote (its content's hash and size), so the watcher starts it; the
    // oldest beyond RememberedPrograms is forgotten.
    static void RememberProgram(const QString& hash, qint64 size);
    // True when a program of this hash and size was noted.
    static bool IsKnownHash(const QString& hash, qint64 size);
    // Whether a noted program has this size: only a file of such a size is read at all.
    static bool IsNotedSize(qint64 size);
    // Copies exactly size bytes of the open program into memory sealed against change, hashing what it
    // copies; the copy's descriptor (close-on-exec), or -1 when the program cannot be read, holds more or
    // fewer bytes, or the copy cannot be made. Never more than size bytes are read.
    static int SealedCopy(QFile& program, qint64 size, QString& hash);

    QCheckBox* Check1;
    QLabel* Label1;
    QLineEdit* Text1;
    QPushButton* Command1;
    QPushButton* Command2;
    QPushButton* Command3;
    QTimer* Timer1;
    QMenu* menu_file;
    QAction* menu_config;
    QAction* menu_p1;
    QAction* menu_exit;

    // The drive type of each letter at the last check (1 = no drive).
    qint16 DriveTypes[DriveCount];

Q_SIGNALS:
    // The program ends (after "Erkennung jetzt beenden", "Beenden" or a close request).
    void ended();

protected:
    void changeEvent(QEvent* event) override;
    // The title bar's close button hides the window as "Abbrechen" does; only End() closes it.
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void LoadSettings();
    void RegisterAutostart();
    void SaveSettings();
    void HideWindow();
    void ShowWindow();
    void End();
    void readDrives(qint16* types);

    QString m_mountPoints[DriveCount];
    QList<qint64> m_started; // programs started, reaped as they end
    WindowTitleServer* m_title;
    bool m_unloaded = false;
    bool m_ending = false;
};
