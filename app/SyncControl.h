#pragma once

#include "controls/sheet/SheetData.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

class QAction;
class QMenu;
class QPlainTextEdit;
class SheetSurface;
class SyncEngine;
class SyncControlOwner;
class vuskMenuBar;
class vuskSheet;

// Folder of configuration files last used; the current folder when the control starts.
extern QString LastConfigFolder;
// Folder last used by the add-file dialog; the current folder when the control starts.
extern QString LastAddFolder;

// The working surface of the main window: one list (vuskSheet1) in which every view shows its rows, the
// navigation bar (vuskMenuBar2), the command bar (vuskMenuBar1), the progress area along the bottom and
// the program's one engine (Sync), whose events it shows.
//
// Host contract: the host fits the control to its window; it answers the events (signals, raised
// synchronously; by-reference texts may be changed). A command is one synchronous call of DoCommand: a
// run lets window messages through while it works, so DoCommand can be entered again meanwhile; only
// "Abbrechen" acts then (CancelState).
class SyncControl : public QWidget
{
    Q_OBJECT

public:
    explicit SyncControl(QWidget* parent = nullptr);
    ~SyncControl() override;

    // ---- Public fields.
    // Column layouts of the list kinds: widths joined by ",", "!" before a hidden column's width.
    QString LayoutSync;
    QString LayoutFolder;
    QString LayoutAction;
    QString LayoutRestore;
    QString LayoutStart;
    QString LayoutLogs;
    qint16 LogVerboseLevel = 0;
    // Command-bar items of the start-page buttons and their configuration files joined by "|".
    QString DefaultMenuBarCaption;
    QString DefaultMenuBarCommand;
    // The last result of a run: its message and type (0 success, above 0 failure).
    QString ResultText;
    qint16 ResultType = 0;
    // Navigation mode last built: 0 start page, 1 a configuration is open.
    qint16 StatusView = 0;
    // The engine, for the control's lifetime.
    std::unique_ptr<SyncEngine> Sync;

    // ---- Commands.
    // Carries out a command: a caption of a bar item, an internal word ("*sync") or "#" and a navigation
    // caption. Returns when its work, a whole run included, is done.
    void DoCommand(const QString& command, int shift = 0, int x = 0, int y = 0);
    // Opens a configuration file and shows it; donogui keeps the views away (the program carries out a
    // task on the configuration). A file that cannot be opened is reported and counts as a failed result.
    void OpenFolder(const QString& path, bool donogui);
    // Deletes the expired backup sets of the open configuration, listing what is done.
    void RemoveExpiredBackups();
    // Caption, bars and list brought in line with the open configuration.
    void RefreshSyncControl();
    // The default command bar.
    void RefreshMenuBar();
    // Rebuilds the source menu from the open configuration; the engine forgets remembered logins and keys.
    void Reset();
    // The start page (the start list's rows come with the start list), and the two steps around filling it.
    void ShowStart();
    void StartViewInit();
    void StartViewReady();
    // Has no effect; callers call it after building an overview.
    void ShowOverview() {}

    // Pass-through settings of the engine: the program-wide run flags, the proxy, the difference program.
    QString flags() const;
    void setFlags(const QString& value);
    QString Proxy() const;
    void setProxy(const QString& value);
    QString DiffPgm() const { return m_diffPgm; }
    void setDiffPgm(const QString& value);

    // The layout of a column spec: "Datei:5200,!Uploads:600R" gives "5200,!600R".
    static QString RemoveTextFromColumn(const QString& spec);
    // The column spec of a layout with the captions (joined by ","): the reverse of RemoveTextFromColumn.
    static QString ColumnSpec(QString captions, QString layout);
    // The list's flag words for a list kind and a selection mode.
    static QString ListFlagWords(const QString& kind, qint16 selection);

    // ---- Procedures of the views.
    // Chooses the list kind ("Sync", "Folder", "Action", "Restore", "Start", "Logs" or "" for the plain
    // list), the selection mode (0 none, 1 single, other multiple) and the left margin (twips). Closes the
    // log until the next LogRunHeader.
    void SetView(const QString& kind, qint16 selection, qint16 margin);
    // Adds one row: cells joined by TAB, an icon name, a tag, an indent (below 0 shown as 0, never
    // scrolling). Returns the row.
    SheetRow AddListLine(const QString& ico, const QString& txt, const QString& tag, qint16 indent);
    // Opens the open configuration's log and writes the header line of a view.
    void LogRunHeader(const QString& view);
    // Builds the command bar: 0 the default bar, 1 a run ("Abbrechen" only), -1 the bar of the view,
    // anything else an empty bar.
    void SetCommandBar(qint16 mode);
    // Builds the navigation bar: mode below 0 keeps StatusView; noSelection selects no item; item above 0
    // selects that item.
    void SetNavigationBar(qint16 mode, bool noSelection, qint16 item);
    // The window-title text of a configuration type.
    static QString TypeTitle(const QString& typ);
    // Runs (run true) or previews the open configuration with the extra flag words.
    void RunConfiguration(bool run, const QString& extraFlags);
    // Redraws the progress area from the four counts.
    void DrawProgress();
    // Finds or makes one folder row of the restore tree below row start; returns its row number.
    qint32 InsertFolderRow(const QString& name, qint32 start, qint16 indent);

    // ---- State the views share (read by the host and tests).
    qint16 ViewState() const { return m_viewState; }
    void setViewState(qint16 state) { m_viewState = state; }
    static qint16 ViewGroup(qint16 state) { return qint16(state / 10 * 10); }
    QString ListKind() const { return m_listKind; }
    qint16 CancelState() const { return m_cancelState; }
    qint32 InsertPosition() const { return m_insertPosition; }
    void setInsertPosition(qint32 position) { m_insertPosition = position; }
    qint16 InsertCheckState() const { return m_insertCheckState; }
    void setInsertCheckState(qint16 state) { m_insertCheckState = state; }
    QString LastCommand() const { return m_lastCommand; }
    bool LastRunMode() const { return m_lastRunMode; }
    qint32 ProgressBytesDone() const { return m_progressBytesDone; }
    qint32 ProgressBytesTotal() const { return m_progressBytesTotal; }
    qint32 ProgressFilesDone() const { return m_progressFilesDone; }
    qint32 ProgressFilesTotal() const { return m_progressFilesTotal; }
    // Number of entries of the source menu (process-wide).
    static qint16 SourceCount();

    // ---- Children.
    vuskMenuBar* vuskMenuBar1 = nullptr; // command bar
    vuskMenuBar* vuskMenuBar2 = nullptr; // navigation bar
    vuskSheet* vuskSheet1 = nullptr;
    SheetSurface* ProgressBar = nullptr;
    QPlainTextEdit* Text1 = nullptr;
    QWidget* PicRatgeber = nullptr;
    // The source menu; its entries carry the source's folder as their data.
    QMenu* menu_sourcex = nullptr;
    QList<QAction*> menu_source;

    // ---- Handlers of the engine's events (the engine's owner forwards to them).
    void Sync_StatusText(const QString& txt);
    void Sync_ProgressBytes(qint32 bytes, qint32 bytestotal);
    void Sync_ProgressFiles(qint32 files, qint32 files_total);
    void Sync_NoCancel();
    void Sync_LogResult(const QString& msg, qint16 typ);
    void Sync_ListSyncStatus(const QString& ico,
                             const QString& txt,
                             qint32 uploads,
                             const QString& status,
                             const QString& tag,
                             qint16 indent);
    void Sync_ListAction(const QString& ico, const QString& txt);
    void Sync_ListError(const QString& msg);
    void Sync_ListWarning(const QString& msg);
    void Sync_ListOk(const QString& msg);
    void Sync_ListStartAction(const QString& msg);
    void Sync_ListEndAction(const QString& errtxt);
    void Sync_ListVersion(
        const QString& txt, const QString& dat, const QString& status, const QString& comment, const QString& tag);
    void Sync_ListRestore(const QString& verz);
    void Sync_ListFolder(const QString& ico, const QString& itm, const QString& tag, qint16 indent);

Q_SIGNALS:
    // The window caption is to change.
    void SetTitle(QString& txt);
    // The user chose the global options.
    void ShowOptions();
    // An error or warning line was listed.
    void ShowMessage(QString& msg);
    // A new configuration was created and saved.
    void NewConfiguration();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Layout();
    void DrawProgressBar(qint32 value, qint32 total, qint32 left, qint32 right);
    // An error or warning row: listed, logged, and told to the host.
    void listProblem(const QString& icon, qint16 kind, const QString& msg);
    void OnCommandBarEnabled(int id, bool& enabled);
    void OnNavigationBarEnabled(int id, bool& enabled);
    void ShowSyncOverview();
    // Settles the result of the run that just ended; true when it succeeded.
    bool finishRun();
    void menu_source_Click(int index);
    void ReportUnknownCommand(const QString& command);

    std::unique_ptr<SyncControlOwner> m_owner;
    qint16 m_viewState = 0;
    QString m_listKind;
    qint32 m_insertPosition = -1;
    qint16 m_insertCheckState = 0;
    qint16 m_cancelState = 0;
    QString m_lastCommand;
    bool m_lastRunMode = false;
    QString m_diffPgm;
    qint32 m_progressBytesDone = 0;
    qint32 m_progressBytesTotal = 0;
    qint32 m_progressFilesDone = 0;
    qint32 m_progressFilesTotal = 0;
    // The row the last action start added; its end marks this row.
    SheetRow m_actionRow;
    // What the current run reported: whether a result line came, and its last error line.
    bool m_runResultSeen = false;
    QString m_runLastError;
};
