#pragma once

#include "core/SyncEngineEvents.h"

#include <QString>

#include <memory>

class SyncEngine;
class UpdateProgressStrip;

// What a window that shows a program update offers to the run behind it.
class UpdateRunView
{
public:
    virtual ~UpdateRunView() = default;

    // The status text, bold, shows text.
    virtual void showStatus(const QString& text) = 0;
    // The strip that shows the progress of the run.
    virtual UpdateProgressStrip* progressStrip() = 0;
    // The engine saves now and can no longer be stopped.
    virtual void disableCancel() = 0;
    // One trace text of the run ("LO " and the text of an information line ...).
    virtual void trace(const QString& /*text*/) {}
    // True while a person looks at the window and can answer a question.
    virtual bool mayAsk() const = 0;
};

// One program update on an engine of its own: the configuration of type "update" that is never saved, the
// check and the update runs, the engine's events turned into the state, the message and detail lines,
// the status and the update log. The update window and the update control both drive one.
//
// The update log is borrowed: OpenUpdateLog makes it the process-wide log, and FinishRun hands the log
// back to whoever had it before, so the lines of the main window after the run go where they went before.
class UpdateRun : public SyncEngineEvents
{
public:
    enum State : qint16 { Silent = -1, Ready = 0, SetUp = 1, Failing = 10, Failed = 98, Done = 99 };
    enum class CheckResult { Failed, FilesToUpdate, NothingToDo };

    // The engine is one of the transport's.
    explicit UpdateRun(UpdateRunView& view);
    ~UpdateRun() override;
    UpdateRun(const UpdateRun&) = delete;
    UpdateRun& operator=(const UpdateRun&) = delete;

    // Settings of the runs.
    bool CancelButton = false;
    QString Variables; // name=value pairs joined by ","
    qint16 LogVerboseLevel = 0;
    QString LogFile;     // "" = no log; ending in a separator = a new file per run in that folder
    QString BackupPath;  // "" = no copies of the replaced files
    QString UpdateFlags; // further run flags of both runs
    // The file name the runs give their configuration (the engine keeps copies of the loaded index beside
    // it): the program's folder and name with ".sync".
    QString ConfigurationFile = DefaultConfigurationFile();

    // State of the runs.
    qint16 RunState = Ready;
    bool Running = false;
    QString MessageLines; // lines ended by LF
    QString DetailLines;  // lines "icon:text" ended by LF
    QString CurrentAction;
    qint32 FilesDone = 0;

    std::unique_ptr<SyncEngine> Sync;

    // The configuration of the runs on the location: RunState 1, no engine flags, type "update", the
    // name "Update <location>" with its credentials masked, the variables and the backup folder.
    void SetUpConfiguration(const QString& location);
    // Makes the update log the process-wide log and writes its header line; action ("" = none) is the
    // caption of the button that started the run.
    void OpenUpdateLog(const QString& action);
    // The update log the next run opens ("" = none).
    QString UpdateLogPath() const;
    // Gives the configuration its file name, ConfigurationFile.
    void NameConfiguration();
    // The runs; the caller sets Running and the buttons around them.
    void RunCheck();
    void RunUpdate();
    // The outcome of a check: status text and log line; RunState 98 after errors, 99 with nothing to do.
    CheckResult FinishCheck();
    // The outcome of an update: true with RunState 99, false with RunState 98.
    bool FinishUpdate();
    // The process-wide log as it was before the run.
    void FinishRun();

    // The status text (bold), kept in MessageLines when keep, a detail line unless icon is "-".
    void SetStatus(const QString& text, bool keep, const QString& icon);
    // What went wrong, one line each: the status, then each error row of the details: for a run that
    // nobody watches, to say on stderr.
    QStringList FailureLines(const QString& status) const;
    // The rows of detail lines: (icon, text) split at the first ":".
    static QList<std::pair<QString, QString>> SplitDetails(const QString& lines);
    // The default update log: beside the program, or in the user's state folder when the program folder
    // cannot be written.
    static QString DefaultLogFile();
    static QString DefaultConfigurationFile();

    // Engine events.
    void StatusText(const QString& txt) override;
    void ProgressBytes(qint64 bytes, qint64 bytestotal) override;
    void ProgressFiles(qint32 files, qint32 files_total) override;
    void NoCancel() override;
    void LogResult(const QString& msg, qint16 typ) override;
    void ListSyncStatus(const QString& ico,
                        const QString& txt,
                        qint32 uploads,
                        const QString& status,
                        const QString& tag,
                        qint16 indent) override;
    void ListAction(const QString& ico, const QString& txt) override;
    void ListError(const QString& msg) override;
    void ListWarning(const QString& msg) override;
    void ListOk(const QString& msg) override;
    void ListStartAction(const QString& msg) override;
    void ListEndAction(const QString& errtxt) override;
    void ListInfo(const QString& ico, const QString& txt) override;

private:
    void run(const QString& flags);

    UpdateRunView& m_view;
    bool m_logBorrowed = false;
    QString m_formerLogPath;
    qint16 m_formerLogLevel = 0;
};
