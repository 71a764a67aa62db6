#pragma once

#include "app/SyncCommand.h"
#include "app/SyncMenus.h"
#include "app/SyncStartList.h"
#include "app/SyncView.h"
#include "controls/sheet/SheetData.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class QMimeData;
class QTimer;
class vuskSync_Flags;
class vuskSync_Item;
class vuskButton;
class SyncAdvisorPanel;
class QPlainTextEdit;
class SheetSurface;
class SyncEngine;
class SyncProtocolView;
class SyncVersionViews;
class SyncStartPage;
class SyncViews;
class SyncConfigurationViews;
class SyncControlOwner;
class vuskMenuBar;
class vuskSheet;

// Folder of configuration files last used; the current folder when the control starts.
extern QString LastConfigFolder;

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
    // A command that was not carried out (unknown, nothing open, a menu nobody can see): the result becomes
    // a failure with the text, and stays one whatever runs later.
    void NoteCommandFailure(const QString& text);
    bool CommandFailed() const { return m_commandFailed; }
    // The same, said on stderr: whoever started the program learns why.
    void RefuseCommand(const QString& text);
    // True when a configuration is open; else the command is noted as not carried out, and said.
    bool ConfigurationOpenFor(const QString& command);
    // Navigation mode last built: 0 start page, 1 a configuration is open.
    qint16 StatusView = 0;
    // The engine, for the control's lifetime.
    std::unique_ptr<SyncEngine> Sync;
    // The start list.
    SyncStartList StartList;

    // ---- The groups of views.
    SyncProtocolView& Protocol() { return *m_protocol; }
    SyncVersionViews& Versions() { return *m_versions; }
    SyncStartPage& StartPage() { return *m_start; }
    SyncConfigurationViews& Configuration() { return *m_configuration; }

    // ---- Commands.
    // Carries out a command given by its text: a caption of a bar item, an internal word ("*sync") or "#"
    // and a navigation caption (the command line's form). Returns when its work, a whole run included, is
    // done.
    void DoCommand(const QString& command, int shift = 0, int x = 0, int y = 0);
    // The same for a command the program names itself.
    void DoCommand(SyncCommand command, int shift = 0, int x = 0, int y = 0);
    // A command of the command line: one that works on rows of the list and finds none to work on is not
    // carried out but refused (the window does not offer it then).
    void DoCommandOfSwitch(const QString& command);
    // Why a command that works on rows of the list (or on the record being edited) has nothing to work on
    // in the present view; empty when it has.
    QString NothingToActOn(SyncCommand command);
    // Opens a configuration file and shows it; donogui keeps the views away (the program carries out a
    // task on the configuration). A file that cannot be opened is reported and counts as a failed result.
    void OpenFolder(const QString& path, bool donogui);
    // Caption, bars and list brought in line with the open configuration.
    void RefreshSyncControl();
    // The window title names the open configuration ("Tandrel" without one).
    void RefreshTitle();
    // The default command bar.
    void RefreshMenuBar();
    // Rebuilds the source menu from the open configuration; the engine forgets remembered logins and keys.
    void Reset();
    // The start page.
    void ShowStart();
    // The popup captions of the loaded language (the designer's German ones for German).
    void ResInitialize();
    // Clicks command-bar item n (1-based) as the function keys do; an item the bar disables does nothing.
    void DoMenuClick(int n, int shift);
    // The items of the navigation bar.
    enum class NavigationItem : qint16 {
        None,
        Home,
        Configuration,
        Overview,
        Versions,
        Protocol,
    };
    // Selects the first navigation item of the kind.
    void SelectNavigationItem(NavigationItem wanted);
    // Hides the advisor panel and lays the control out again.
    void HideAdvisor();
    // Shows hint nr with its caption and text in the advisor panel unless the user switched it (or all
    // hints) off; frm has no effect. The hint panel is the advisor throughout this code: "Ratgeber" stays only
    // in the designer's names (this call, PicRatgeber, its buttons) and in the stored settings.
    void Ratgeber(const QString& cap, const QString& txt, qint16 nr, QWidget* frm = nullptr);
    // Whether the section ("start" or "shutdown") of the runner's autostart.ini runs the open configuration.
    bool IsInAutostart(const QString& section) const;
    // Adds or replaces (doRegister) or removes the open configuration's line in the section.
    void SetAutostart(const QString& section, bool doRegister);
    // The popup menus and their entries.
    const SyncMenus& Menus() const { return m_menus; }
    // The help pages beside the program ("hilfe/index.html"); the help entry and F1 hand it to the desktop.
    static QString HelpFile();
    static void OpenHelpFile();
    // The maker's page the about box links to: the ini file's [Global] "MakerUrl", else the project site;
    // empty hides the link.
    static QString MakerAddress();
    // This project's web site (scheme and host, no closing "/").
    static QString ProjectSite();
    // The location of the program update: the update folder of the project's server, through the proxy
    // text when it is not empty.
    static QString UpdateLocation(const QString& proxy);
    // The update window over the main window; afterwards a new program waiting beside this one may take
    // over.
    void ShowProgramUpdate();
    // "Msg" and the number of the hint on display (the hide button's tag).
    QString AdvisorTag() const { return m_advisorTag; }
    // Type, temporary file and record ID of the record in the text editor, joined by "|".
    QString Text1Tag() const { return m_text1Tag; }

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
    // The text of cell col (1-based) of a row's text.
    static QString CellText(const QString& text, int col);
    // The list's flag words for a list kind and a selection mode.
    static QString ListFlagWords(const QString& kind, qint16 selection);

    // ---- Procedures of the views.
    // Chooses the list kind ("Sync", "Folder", "Action", "Restore", "Start", "Logs" or "" for the plain
    // list), the selection mode (0 none, 1 single, other multiple) and the left margin (twips). Closes the
    // log until the next LogRunHeader.
    void SetView(const QString& kind, qint16 selection, qint16 margin);
    // The layout member of a list kind; null for the one-column views and unknown kinds.
    QString* LayoutOf(const QString& kind);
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
    // Redraws the progress area from the four counts: the file's bytes (or a status text) and the run's
    // files with the bytes it moved so far.
    void DrawProgress();
    // The texts the progress area shows for the four counts and the status.
    QStringList progressTextsNow() const;
    // On: status texts that follow each other quickly are printed at most every 40 ms. Off: a text still
    // waiting is drawn.
    void ThrottleStatus(bool on);
    // The progress area of a run that starts: nothing moved yet.
    void ResetRunProgress();
    // An action ended: the bytes of a transfer that sent no progress of its own show as done.
    void ShowEndedTransfer();
    // Finds or makes one folder row of the restore tree below row start; returns its row number.
    qint32 InsertFolderRow(const QString& name, qint32 start, qint16 indent);

    // ---- Configurations: opening, creating, saving; the page and the file lists.
    // The path of the open configuration; setting it opens that file.
    QString Parameter() const;
    void setParameter(const QString& path);
    // A path ending in ".sync" (any case) saves the configuration there, from then on its file; any other
    // path receives the loaded index as a data file.
    void SaveFolder(const QString& path);
    // Creates a configuration with the wizard and opens it.
    void NewFolder();
    // The header of the configuration edited in the wizard, saved at once.
    void EditProperties();

    // The selection walk ("apply to the marked rows"), in list order: the selected rows, and with
    // RowsAndSubtrees every row inside a selected folder row too. apply may change rows but must not add or
    // remove any; work that does, or that lets window messages through, takes MarkedRows first.
    enum class MarkedScope : qint16 {
        Rows,
        RowsAndSubtrees,
    };
    void ForEachMarkedRow(MarkedScope scope, const std::function<void(qint32 row, const SheetRow& line)>& apply) const;
    QList<SheetRow> MarkedRows(MarkedScope scope) const;

    // ---- State the views share (read by the host and tests).
    SyncView ViewState() const { return m_viewState; }
    void setViewState(SyncView state) { m_viewState = state; }
    QString ListKind() const { return m_listKind; }
    qint16 CancelState() const { return m_cancelState; }
    qint32 InsertPosition() const { return m_insertPosition; }
    void setInsertPosition(qint32 position) { m_insertPosition = position; }
    qint16 InsertCheckState() const { return m_insertCheckState; }
    void setInsertCheckState(qint16 state) { m_insertCheckState = state; }
    QString LastCommand() const { return m_lastCommand; }
    bool LastRunMode() const { return m_lastRunMode; }
    qint64 ProgressBytesDone() const { return m_progressBytesDone; }
    qint64 ProgressBytesTotal() const { return m_progressBytesTotal; }
    qint32 ProgressFilesDone() const { return m_progressFilesDone; }
    qint32 ProgressFilesTotal() const { return m_progressFilesTotal; }
    // The texts the progress area shows: the file's part, and the run's when it has one.
    QStringList ProgressTexts() const { return m_progressTexts; }
    // Number of entries of the source menu (process-wide).
    static qint16 SourceCount();

    // ---- Children.
    vuskMenuBar* vuskMenuBar1 = nullptr; // command bar
    vuskMenuBar* vuskMenuBar2 = nullptr; // navigation bar
    vuskSheet* vuskSheet1 = nullptr;
    SheetSurface* ProgressBar = nullptr;
    QPlainTextEdit* Text1 = nullptr;
    SyncAdvisorPanel* PicRatgeber = nullptr;
    vuskButton* vuskButtonRatgeber = nullptr;
    vuskButton* vuskButtonRatgeberAll = nullptr;
    // The source menu; its entries carry the source's folder as their data.
    QMenu* menu_sourcex = nullptr;
    QList<QAction*> menu_source;

    // ---- Handlers of the engine's events (the engine's owner forwards to them).
    void Sync_StatusText(const QString& txt);
    void Sync_ProgressBytes(qint64 bytes, qint64 bytestotal);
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
    void Sync_ListActionsUndone(const QStringList& actions, const QString& why);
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
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void Layout();
    // A "*" column of the list kind's layout that is not the last takes the room the others leave.
    void FitGrowingColumn();
    // Whether the progress area was drawn long enough ago to be drawn again for a mere step.
    bool progressDue() const;
    void DrawProgressSoon();
    // One bar from left to right (twips) filled to value of total, with its text.
    void DrawProgressBar(qint64 value, qint64 total, qint32 left, qint32 right, const QString& text);
    // An error or warning row: listed, logged, and told to the host.
    void listProblem(const QString& icon, qint16 kind, const QString& msg);
    void OnCommandBarEnabled(int id, bool& enabled);
    void OnNavigationBarEnabled(int id, bool& enabled);
    void OnCommandBarClick(int id, int shift, int x, int y);
    void OnNavigationBarClick(int id);
    // Opens a popup at (x, y) twips from the command bar's corner; false when the window is hidden, which
    // counts as dismissed (and is logged).
    bool ShowPopup(QMenu* menu, int x, int y, bool alignRight = false);
    // The same at the mouse pointer (the list's context menus).
    bool ShowPopupAtCursor(QMenu* menu);
    // The list's double click and right click, handed to the group of the view.
    void OnListDblClick(qint32 row);
    void OnListContextMenu();
    // The advisor buttons, the schedule menu and the program menus.
    void AdvisorHideThis();
    void AdvisorHideAll();
    void ConnectSchedulerMenu();
    void ConnectProgramMenus();
    void ShowSchedulerMenu(int x, int y);
    // The commands of the dispatcher that take more than a line.
    void CommandBack();
    void CommandDelete(int x, int y);
    void OpenConfigurationFile();
    void UploadRecord();
    void DownloadRecords();
    void EditRecord();
    void SaveRecord();
    void SaveLog();

    // A list row was opened or closed: the view fills what it still holds as a placeholder.
    void OnListRowOpened(qint32 row);
    // The keyword picker for the selected records of a document folder; the chosen keywords are stored.
    void EditKeywords();
    void OnListSetColumnWidth();
    void OnListDragCheck(const SheetRow& row, qint16& dragtype);
    void OnListDragRequest(QMimeData* mime, qint16 format);
    void OnListDropEnabled(bool files, qint32& dropeffect) const;
    void OnListDropText(const QString& txt);
    void OnListDropFile(const QString& files);
    void ConnectConfigurationViews();
    void SaveAsDialog();
    // Saves the configuration, telling the user when it cannot be written.
    bool SaveConfiguration();
    // Reads the configuration's file again: after a failed save the window works on what the file holds.
    void ReloadConfiguration();
    // The save after a run: a failure is told and makes the run's result a failure.
    void SaveAfterRun();
    // The add dialog for a folder ("Path") or a file ("File"): false when cancelled; else name holds the
    // chosen path and variable "$Name=folder" when the dialog defined a directory variable.
    bool ChooseItemToAdd(const QString& key, QString& name, QString& variable);

    void ShowSyncOverview();
    // Settles the result of the run that just ended; true when it succeeded.
    bool finishRun();
    void CheckTickedFilesInStep();
    // After the engine's result line, the window's own verdict: the result row turns to a failure (giving the
    // figures of a success line), and the log closes the run with a failure line bearing them.
    QString ResultRowFailed();
    void LogRunFailed(const QString& figures);
    // The log's success line of a run is its last word: held back until the window's checks after the run
    // (the ticked files in step, the configuration saved) found nothing, then written.
    void WriteHeldResult();
    // A row the window adds to the result of the run that just ended; the run's mail report ends with it.
    void ListRunProblem(const QString& line, bool error);
    void menu_source_Click(int index);
    void ReportUnknownCommand(const QString& command);

    // The command bar's items with their commands, kept over a run and put back afterwards.
    struct BarContent
    {
        QString menu;
        QList<SyncCommand> commands;
    };
    BarContent CurrentCommandBar() const;
    void RestoreCommandBar(const BarContent& content);
    // The group of the view on display; none for the overview.
    SyncViews* ViewsOnDisplay() const;
    // Carries out a command; text is what LastCommand tells.
    void Execute(SyncCommand command, const QString& text, int shift, int x, int y);

    friend class SyncProtocolView;
    friend class SyncVersionViews;
    friend class SyncStartPage;
    friend class SyncConfigurationViews;

    std::unique_ptr<SyncControlOwner> m_owner;
    SyncMenus m_menus;
    std::unique_ptr<SyncProtocolView> m_protocol;
    std::unique_ptr<SyncVersionViews> m_versions;
    std::unique_ptr<SyncStartPage> m_start;
    std::unique_ptr<SyncConfigurationViews> m_configuration;
    // The command of each command-bar item and the kind of each navigation item, by place.
    QList<SyncCommand> m_barCommands;
    QList<NavigationItem> m_navigationItems;
    QString m_text1Tag;
    QString m_fileDialogFolder;
    // "Msg" and the number of the hint on display.
    QString m_advisorTag;
    SyncView m_viewState = SyncView::Overview;
    QString m_listKind;
    qint32 m_insertPosition = -1;
    qint16 m_insertCheckState = 0;
    qint16 m_cancelState = 0;
    QString m_lastCommand;
    SyncCommand m_lastCommandId = SyncCommand::None;
    bool m_lastRunMode = false;
    QString m_diffPgm;
    qint64 m_progressBytesDone = 0;
    qint64 m_progressBytesTotal = 0;
    qint32 m_progressFilesDone = 0;
    qint32 m_progressFilesTotal = 0;
    // The status shown in the file's place, what the counts mean, and when the area was drawn last.
    bool m_statusBound = false;      // the status line names the transfer under way
    bool m_filesGoneThrough = false; // the file counts are files gone through, not acted on
    bool m_actionBytesSeen = false;  // the action under way sent the bytes of its transfer
    double m_bytesActedSeen = 0;     // the engine's transferred bytes when the last action ended
    QString m_statusLine;
    QElapsedTimer m_progressDrawn;
    QStringList m_progressTexts;
    // While folders open one after another, their paths are printed at most every few milliseconds (printing
    // a text costs more than reading a small folder); the last one waits for the timer or the next draw.
    bool m_statusThrottled = false;
    bool m_statusPending = false;
    QElapsedTimer m_statusDrawn;
    QTimer* m_statusTimer = nullptr;
    // The next list menu opens at the selected row: the keyboard asked for it.
    bool m_popupAtRow = false;
    // The width FitGrowingColumn gave its column (-1: none).
    qint16 m_fittedWidth = -1;
    // The row the last action start added; its end marks this row.
    SheetRow m_actionRow;
    // The result row of the last run, marked when what follows the run fails.
    SheetRow m_resultRow;
    // The file of the record the current drag carries, once downloaded ("" before).
    QString m_dragFile;
    bool m_dragDownloaded = false;
    // What the current run reported: whether a result line came, and its last error line.
    bool m_runResultSeen = false;
    QString m_runLastError;
    // While a run's result may still be overturned: its success line, not yet in the log.
    bool m_holdResult = false;
    QString m_heldResult;
    // The error and warning lines of the current run so far: a result line of the same text is said once.
    QSet<QString> m_problemsSaid;
    // What the window found after the run, for its mail report: the result that replaces the run's own
    // ("" keeps it) and the rows it added.
    QString m_runMailResult;
    QStringList m_runMailLines;
    bool m_commandFailed = false;
};
