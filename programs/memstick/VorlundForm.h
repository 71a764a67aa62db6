#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class vuskButton;
class vuskSheet;

// The stick installer's bar: a sunken box filled in dark blue from its left edge over the part done. The
// fill only ever grows, so the bar moves from file to file and reaches the right edge after the last byte.
class ProgressPicture : public QWidget
{
    Q_OBJECT

public:
    explicit ProgressPicture(QWidget* parent = nullptr);

    // Fills the fraction (0 to 1) of the inner width; a smaller fraction than before changes nothing.
    void Fill(double fraction);
    // Filled pixels of the inner width.
    int filledWidth() const { return m_filled; }
    int innerWidth() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_filled = 0;
};

// The stick installer's one window. Page 1 lists the removable drives and takes the target folder and the
// two choices; "Install" copies the files listed in "vorlund.ini" onto the stick (page 2 with the bar),
// installs the watcher, makes the desktop shortcut, starts the program from the stick and ends.
//
// Source files are consumed only where that is safe: a listed file (and the watcher) is deleted from its
// folder after its copy on the stick is complete and has the source's size, and only when that folder is a
// staging folder below the temporary folder (where an installer unpacked it). "Cancel" deletes only such
// staged files. A program folder run from anywhere else keeps every file.
class VorlundForm : public QWidget
{
    Q_OBJECT

public:
    static constexpr const char* Caption = "Tandrel 2.0";
    static constexpr const char* WatcherName = "tamrix";
    static constexpr const char* ProgramName = "sync";
    static constexpr const char* ShortcutName = "Tandrel MemoryStick.desktop";
    static constexpr int BlockSize = 5000;

    struct Places
    {
        QString programFolder; // where "vorlund.ini" lies
        QString sourceFolder;  // where the listed files and the watcher are taken from
        QString tempFolder;    // below it lie staging folders whose files may be consumed
    };
    // The places of this process: the program's folder, the current folder and the temporary folder.
    static Places processPlaces();

    explicit VorlundForm(const Places& places, QWidget* parent = nullptr);

    // What the window does when it loads: reads the file list and lists the drives.
    void Load();

    // The names of "vorlund.ini": each line trimmed, empty lines skipped, duplicates kept; empty without
    // the file.
    static QStringList ReadFileList(const QString& iniFile);
    // The folder the "ON" value of a stick's "usbagent.inf" proposes ("\Tools\sync.exe" and "\sync\sync"
    // give "\Tools\" and "\sync\"); none for an empty value and for one that climbs above the stick's root.
    static std::optional<QString> FolderOfProgramValue(const QString& onValue);
    // The "MemStick" setting for a target folder: a drive path without its drive ("E:\sync\" gives
    // "\sync\sync"), any other path whole, followed by the program's name.
    static QString MemStickValue(const QString& targetFolder);
    // True when the file's folder lies below the temporary folder (not the temporary folder itself).
    static bool IsStagedFile(const QString& file, const QString& tempFolder);

    // Fills the drive list.
    void ScanDrives();

    enum class CopyResult { Copied, UpToDate, SameFile, Failed };
    // Copies one file in blocks, drawing the bar; bytesDone grows by the file's size (also when the copy
    // fails, so the bar still ends full). The target is replaced only by a complete copy, written first
    // under TemporaryOf(target). why (when given) says why a copy failed: a full or write-protected stick
    // by name.
    CopyResult CopyFileWithProgress(const QString& source,
                                    const QString& target,
                                    const QString& shownTarget,
                                    double& bytesDone,
                                    double bytesTotal,
                                    QString* why = nullptr);
    // The hidden name a copy is written under before it takes the target's place.
    static QString TemporaryOf(const QString& target);
    // The entries below the installation's folder (paths relative to it) that may be code the installation
    // does not bring: "qt.conf" and "qt6.conf", links, programs and libraries other than the installed names.
    // The installer's own leftovers (TemporaryOf, and "name~" of an installed name) are removed on the way.
    static QStringList ForeignEntries(const QString& folder, const QStringList& installed);

    // The controls, named as on the form.
    QWidget* Picture3;
    QWidget* Picture2;
    QWidget* PictureTab1;
    QLabel* Label1;
    vuskSheet* vuskSheet1;
    QLabel* Label2;
    QLineEdit* Text1;
    QCheckBox* Check1;
    QCheckBox* Check2;
    QWidget* PictureTab2;
    QLabel* Label3;
    QLabel* LabelFile;
    ProgressPicture* PictureFile;
    vuskButton* Command1;
    vuskButton* C_Install;
    vuskButton* C_Cancel;

    // The names read from "vorlund.ini".
    QStringList FileList;
    // Processes the installation started (the watcher, the program on the stick).
    QList<qint64> Started;

Q_SIGNALS:
    // Every block written, with the bytes done so far.
    void blockCopied(double bytesDone);
    // The program ends.
    void ended();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Propose();
    void OnMenu(const QString& command);
    void Install();
    void Cancel();
    void SetInstallControls(bool enabled);
    void DrawBar(double bytesDone, double bytesTotal);
    QString SourcePath(const QString& name) const;
    // Deletes a source file when it is staged and, for a copied file, its target is a complete copy.
    bool ConsumeSource(const QString& source, const QString& copy);
    QString TargetOnStick(const QString& target, QString& mountPoint) const;
    // Copies and registers the watcher; the program's setting, hash and size only when programHash is not "".
    void InstallWatcher(const QString& targetFolder,
                        const QString& programHash,
                        qint64 programSize,
                        double& bytesDone,
                        double bytesTotal,
                        QStringList& failed);
    // Why nothing may be installed into the folder local (target as the user typed it): a write-protected
    // or too small stick, foreign code in the folder; "" when the installation may go on.
    QString InstallProblem(const QString& target, const QString& local) const;
    // Writes the marker that declares the program in the folder portable; "" or why it failed.
    static QString WritePortableMarker(const QString& local);
    // The desktop shortcut only to a program this installation wrote.
    void UpdateShortcut(const QString& targetLocal, bool programWritten);
    void End();

    Places m_places;
    bool m_copying = false;
    bool m_ending = false;
};
