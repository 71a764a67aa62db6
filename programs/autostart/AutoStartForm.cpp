#include "programs/autostart/AutoStartForm.h"

#include "base/Prompter.h"
#include "base/StdModulFiles.h"
#include "base/StdModulText.h"
#include "base/StdRegistry.h"
#include "base/StdTask.h"
#include "base/ui/Twips.h"
#include "controls/draw/OleColor.h"
#include "controls/sheet/vuskSheet.h"
#include "controls/vuskButton.h"
#include "controls/vuskMenuBar.h"
#include "platform/CommandLine.h"
#include "platform/Processes.h"
#include "platform/RunnerUnit.h"
#include "programs/autostart/AutoStartForm1.h"
#include "programs/autostart/AutoStartModule.h"
#include "programs/autostart/AutoStartSheet.h"
#include "programs/autostart/StdShutdown.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLocale>
#include <QLockFile>
#include <QMap>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>

namespace {

// Copies the file over the destination. The destination is replaced only by a complete copy, so a
// failed copy leaves an existing file as it was. The copy keeps the source's permissions and time.
bool copyFile(const QString& source, const QString& destination)
{
    QFile in(source);
    if (!QFileInfo(source).isFile() || !in.open(QIODevice::ReadOnly))
        return false;
    QSaveFile out(destination);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    while (!in.atEnd()) {
        const QByteArray block = in.read(1 << 16);
        if (block.isEmpty() || out.write(block) != block.size()) {
            out.cancelWriting();
            break;
        }
    }
    if (!out.commit())
        return false;
    QFile::setPermissions(destination, in.permissions());
    QFile copy(destination);
    if (copy.open(QIODevice::ReadWrite))
        copy.setFileTime(QFileInfo(source).lastModified(), QFileDevice::FileModificationTime);
    return true;
}

} // namespace

AutoStartForm::AutoStartForm(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , vuskSheet1(new AutoStartSheet(this))
    , vuskButton1(new vuskButton(this))
    , vuskButton2(new vuskButton(this))
    , vuskMenuBar1(new vuskMenuBar(this))
    , Picture1(new QWidget(this))
    , Timer1(new QTimer(this))
    , Timer2(new QTimer(this))
    , Timer3(new QTimer(this))
    , m_sheet2{new AutoStartSheet(this), new AutoStartSheet(this)}
{
    setWindowTitle(AutoStartModule::AppTitle);
    // The places are made for the classic 8-point dialog face; the metric-compatible face of the classic
    // Arial keeps the longer captions whole where the wider default face would cut them.
    QFont face(QStringLiteral("Liberation Sans"));
    face.setPointSize(8);
    setFont(face);
    setFixedSize(5700 / 15, 7200 / 15);

    vuskSheet1->setGeometry(Twips(120, 120, 5415, 6375));
    vuskSheet1->setColumns(QString());
    vuskButton1->setGeometry(Twips(3960, 6720, 1575, 375));
    vuskButton1->setCaption(QStringLiteral("Abbrechen"));
    vuskButton2->setGeometry(Twips(2160, 6720, 1575, 375));
    vuskButton2->setCaption(QStringLiteral("Windows beenden"));

    vuskMenuBar1->setGeometry(Twips(120, 120, 5415, 300));
    vuskMenuBar1->setStyle(4);
    vuskMenuBar1->setMenu(QStringLiteral("Allgemein,Windows-Start,Windows-Shutdown"));
    vuskMenuBar1->setSelected(1);
    vuskMenuBar1->hide();
    Picture1->setGeometry(Twips(120, 400, 5415, 6135));
    Picture1->setAutoFillBackground(true);
    QPalette panel = Picture1->palette();
    panel.setColor(QPalette::Window, panel.color(QPalette::Base));
    Picture1->setPalette(panel);
    Picture1->hide();
    for (vuskSheet* list : m_sheet2) {
        list->setGeometry(Twips(120, 405, 5415, 6135));
        list->setColumns(QString());
        list->hide();
    }

    Timer1->setInterval(1000);
    Timer2->setInterval(200);
    Timer3->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &AutoStartForm::Timer1_Timer);
    connect(Timer2, &QTimer::timeout, this, &AutoStartForm::Timer2_Timer);
    connect(Timer3, &QTimer::timeout, this, &AutoStartForm::Timer3_Timer);
    connect(vuskButton1, &vuskButton::Click, this, [this] { vuskButton1_Click(); });
    connect(vuskButton2, &vuskButton::Click, this, [this] { vuskButton2_Click(); });
    BuildSettingsPage();
    // Room for the report of what did not end before the unit's stop ends the program.
    StopLimitMs = (RunnerUnit::StopTimeoutSeconds - 20) * 1000;
}

AutoStartForm::~AutoStartForm() = default;

void AutoStartForm::Load()
{
    for (vuskSheet* list : m_sheet2)
        list->setFlags(QStringLiteral("singleselect"));
    AutoStartModule::EndingSession = false;
}

bool AutoStartForm::LogonRun()
{
    if (AutoStartModule::LoadSection(QStringLiteral("start")) > 0) {
        AutoStartModule::ActiveSection = QStringLiteral("start");
        vuskButton2->hide();
        vuskButton1->setCaption(QStringLiteral("Abbrechen"));
        vuskButton1->setDefault(true);
        show();
        activateWindow();
        vuskSheet1->setFocus();
        const bool ok = ExecuteConfig();
        if (m_unloaded)
            return false;
        if (!ok) {
            StartOkCountdown(QStringLiteral(" Sekunden)"));
            return true;
        }
    }
    hide();
    if (AutoStartModule::LoadSection(QStringLiteral("shutdown")) == 0)
        return false;
    BecomeResident();
    return true;
}

bool AutoStartForm::ExecuteConfig()
{
    vuskSheet1->Clear();
    vuskSheet1->setFlags(QStringLiteral("singleselect"));
    // A row shows the whole command, so two lines that differ only after their second word read apart.
    for (AutoStartData& entry : AutoStartModule::Entries) {
        if (entry.Caption.isEmpty())
            continue;
        vuskSheet1->AddItem(vuskSheet1->Wrapped(entry.Befehl.trimmed()), QStringLiteral("-"));
        entry.Zeile = vuskSheet1->Count();
    }

    // What the shutdown list's lines start is waited for: the end of the session would end it.
    m_waitForExecuted = AutoStartModule::ActiveSection == u"shutdown";
    m_leftNamed.clear();
    if (m_waitForExecuted)
        m_started.begin();
    bool result = true;
    // Entries is indexed, not iterated: a handler running inside the waits may load another section.
    qsizetype next = 0;
    while (next < AutoStartModule::Entries.size() && m_stopReason.isEmpty()) {
        const qsizetype i = next++;
        const AutoStartData entry = AutoStartModule::Entries.at(i);
        vuskSheet1->setSelectedIndex(entry.Zeile);
        m_failure.clear();
        m_currentEntry = i;
        const bool ok = ExecuteCommand(entry.Befehl);
        if (m_waitForExecuted)
            m_started.look(i);
        if (entry.Zeile > 0) {
            if (const SheetRow row = vuskSheet1->ListItems(entry.Zeile))
                row->setIcon(ok ? QStringLiteral("ok") : QStringLiteral("error"));
            vuskSheet1->RefreshItem(entry.Zeile);
            // A failed line says why, in a row of its own under it (a long command would hide it).
            if (!ok && !m_failure.isEmpty())
                MarkFailed(i, m_failure);
        }
        if (!ok)
            result = false;
        if (Timer1->isActive()) {
            while (Timer1->isActive())
                QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
            vuskSheet1->RemoveItem(1);
        }
        if (StdTask::CancelFlag || m_unloaded)
            break;
    }
    m_currentEntry = -1;
    // A stopped run names what it did not start.
    if (!m_stopReason.isEmpty()) {
        result = false;
        for (qsizetype j = next; j < AutoStartModule::Entries.size(); ++j) {
            const QString line = AutoStartModule::Entries.at(j).Befehl;
            if (line.left(5).toLower() != u"wait ")
                AutoStartModule::Log(
                    QStringLiteral("Autostart: „%1“ wurde nicht mehr ausgeführt: %2").arg(line, m_stopReason));
        }
    }
    if (m_waitForExecuted) {
        if (!WaitForExecuted())
            result = false;
        m_waitForExecuted = false;
    }
    vuskSheet1->setSelectedIndex(0);
    if (!result)
        m_listFailed = true;
    return result;
}

void AutoStartForm::MarkFailed(qsizetype entry, const QString& reason)
{
    const qint32 line = AutoStartModule::Entries.at(entry).Zeile;
    if (line <= 0)
        return;
    if (const SheetRow row = vuskSheet1->ListItems(line))
        row->setIcon(QStringLiteral("error"));
    vuskSheet1->RefreshItem(line);
    const SheetRow row = vuskSheet1->AddItem(vuskSheet1->Wrapped(reason), QStringLiteral("-"), 0, false, line + 1);
    row->BackColor = OleColors::Rgb(240, 240, 240);
    for (AutoStartData& later : AutoStartModule::Entries) {
        if (later.Zeile > line)
            ++later.Zeile;
    }
    vuskSheet1->Refresh();
}

bool AutoStartForm::WaitForExecuted()
{
    QList<StartedProcesses::Process> left = m_started.running();
    if (!left.isEmpty() && !StdTask::CancelFlag && m_stopReason.isEmpty()) {
        vuskSheet1->AddItem(
            QStringLiteral("warte auf das Ende gestarteter Programme"), QStringLiteral("-"), 0, false, 1);
        vuskSheet1->setSelectedIndex(1);
        for (AutoStartData& entry : AutoStartModule::Entries) {
            if (entry.Zeile > 0)
                ++entry.Zeile;
        }
        // The end of a process handed to us tells nothing by itself: it is looked at a few times a second.
        QTimer look;
        look.start(100);
        while (!left.isEmpty() && !StdTask::CancelFlag && m_stopReason.isEmpty() && !m_unloaded) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
            left = m_started.running();
        }
        vuskSheet1->RemoveItem(1);
        for (AutoStartData& entry : AutoStartModule::Entries) {
            if (entry.Zeile > 0)
                --entry.Zeile;
        }
    }
    // Cancelled: as for a program line, the runner no longer waits, and the programs go on.
    m_started.end();
    if (left.isEmpty() || m_stopReason.isEmpty())
        return true;
    QMap<qsizetype, QStringList> byEntry;
    for (const StartedProcesses::Process& process : std::as_const(left))
        byEntry[process.entry] << QStringLiteral("%1 (Prozess %2)").arg(process.command).arg(process.pid);
    for (auto it = byEntry.cbegin(); it != byEntry.cend(); ++it) {
        const QString line = AutoStartModule::Entries.value(it.key()).Befehl;
        const QString still = it.value().join(QStringLiteral(", "));
        if (m_leftNamed.contains(it.key())) {
            AutoStartModule::Log(QStringLiteral("Autostart: „%1“ läuft noch: %2").arg(line, still));
            continue;
        }
        AutoStartModule::Log(QStringLiteral("Autostart: „%1“ ist nicht zu Ende gelaufen: %2; noch laufend: %3")
                                 .arg(line, m_stopReason, still));
        MarkFailed(it.key(), QStringLiteral("nicht zu Ende gelaufen: ") + m_stopReason);
    }
    return false;
}

void AutoStartForm::StopRun(const QString& reason)
{
    if (m_stopReason.isEmpty())
        m_stopReason = reason;
    StdTask::CancelFlag = true;
    Timer1->stop();
}

void AutoStartForm::Terminated()
{
    StopRun(QStringLiteral("autostart wurde beendet (SIGTERM)"));
}

bool AutoStartForm::ExecuteCommand(const QString& line)
{
    QString rest = line;
    const QString verb = StdModul::GetTrimmedToken(rest, QStringLiteral(" ")).toLower();

    if (verb == u"execute") {
        QString error;
        const qint64 pid = Processes::start(CommandLine::split(rest), &error);
        if (pid < 0) {
            m_failure = StartFailure(rest);
            AutoStartModule::Log(
                QStringLiteral("Autostart: „%1“ kann nicht gestartet werden: %2").arg(rest, m_failure));
            return false;
        }
        // The shutdown list looks after it with all else its lines started.
        if (!m_waitForExecuted)
            Processes::abandon(pid);
        return true;
    }
    if (verb == u"delete") {
        StdModul::DeleteMatchingFiles(rest);
        const QString left = LeftAfterDelete(rest);
        if (!left.isEmpty()) {
            AutoStartModule::Log(QStringLiteral("Autostart: %1 kann nicht gelöscht werden").arg(left));
            m_failure = QStringLiteral("Datei konnte nicht gelöscht werden: ") + left;
            return false;
        }
        return true;
    }
    if (verb == u"copy") {
        const QString source = StdModul::GetQuotedToken(rest, StdModul::QuoteRule::Backslash);
        if (!copyFile(source, rest)) {
            AutoStartModule::Log(QStringLiteral("Autostart: %1 kann nicht nach %2 kopiert werden").arg(source, rest));
            m_failure = QFileInfo(source).isFile() ? QStringLiteral("Ziel kann nicht geschrieben werden: ") + rest
                                                   : QStringLiteral("Quelle nicht gefunden: ") + source;
            return false;
        }
        return true;
    }
    if (verb == u"msgbox") {
        Prompter::MsgBox(rest, Prompter::Buttons::Ok, Prompter::Icon::Information, QStringLiteral("Info"));
        return true;
    }
    if (verb == u"wait")
        return Wait(rest);

    // A program: started without a shell and waited for. Blanks before the program name are no part of it.
    qsizetype start = 0;
    while (start < line.size() && line.at(start) == u' ')
        ++start;
    int status = -1;
    if (!StdTask::RunAndWait(line.mid(start), true, &status)) {
        m_failure = StartFailure(line.mid(start));
        AutoStartModule::Log(QStringLiteral("Autostart: „%1“ kann nicht gestartet werden: %2").arg(line, m_failure));
        return false;
    }
    // The run was stopped while the program ran: it was left running.
    if (!m_stopReason.isEmpty()) {
        AutoStartModule::Log(QStringLiteral("Autostart: „%1“ ist nicht zu Ende gelaufen: %2").arg(line, m_stopReason));
        m_leftNamed.insert(m_currentEntry);
        m_failure = QStringLiteral("nicht zu Ende gelaufen: ") + m_stopReason;
        return false;
    }
    // A program that ran and failed: its status says so, as it would on the command line.
    if (status > 0) {
        m_failure = status > 128 ? QStringLiteral("durch Signal %1 beendet").arg(status - 128)
                                 : QStringLiteral("mit Status %1 beendet").arg(status);
        AutoStartModule::Log(QStringLiteral("Autostart: „%1“ ist fehlgeschlagen: %2").arg(line, m_failure));
        return false;
    }
    return true;
}

QString AutoStartForm::LeftAfterDelete(const QString& path)
{
    if (path.isEmpty())
        return {};
    const QFileInfo info(path);
    if (info.exists() || info.isSymLink())
        return path;
    const QString name = StdModul::FileName(path);
    if (!StdModul::HasWildcards(name))
        return {};
    const QString folder = StdModul::ParentPath(path);
    QStringList files;
    StdModul::ListFolder(folder.isEmpty() ? QStringLiteral(".") : folder, &files, nullptr, name);
    return files.isEmpty() ? QString() : folder + files.first();
}

QString AutoStartForm::StartFailure(const QString& commandLine)
{
    const QStringList args = CommandLine::split(commandLine);
    if (args.isEmpty() || args.first().isEmpty())
        return QStringLiteral("keine Befehlszeile");
    const QString program = args.first();
    const QFileInfo info(program.contains(u'/') ? program : QStandardPaths::findExecutable(program));
    if (!info.exists())
        return QStringLiteral("Programm nicht gefunden: ") + program;
    if (info.isDir())
        return QStringLiteral("ist ein Verzeichnis: ") + program;
    if (!info.isExecutable())
        return QStringLiteral("keine Berechtigung zum Ausführen: ") + program;
    return QStringLiteral("Programm kann nicht gestartet werden: ") + program;
}

bool AutoStartForm::Wait(const QString& count)
{
    // The count is read from the start of the text, as the settings page reads it ("3 Sekunden" waits 3
    // seconds); only a count of at least one second ever reaches the end of its countdown.
    static const QRegularExpression leading(QStringLiteral("^\\s*(\\d+)"));
    const QRegularExpressionMatch match = leading.match(count);
    const int seconds = match.hasMatch() ? match.captured(1).toInt() : 0;
    if (seconds < 1) {
        AutoStartModule::Log(QStringLiteral("Autostart: Wartezeile ohne Sekundenzahl: %1").arg(count));
        return true;
    }
    vuskSheet1->AddItem(QStringLiteral("warte %1 Sekunden").arg(seconds), QStringLiteral("-"), 0, false, 1);
    vuskSheet1->setSelectedIndex(1);
    Timer1Tag = QString::number(seconds);
    Timer1->start();
    return true;
}

void AutoStartForm::Timer1_Timer()
{
    const int n = Timer1Tag.toInt() - 1;
    if (n != 0) {
        if (const SheetRow row = vuskSheet1->ListItems(1))
            row->setText(QStringLiteral("warte %1 Sekunden").arg(n));
        vuskSheet1->Refresh();
        Timer1Tag = QString::number(n);
    } else {
        Timer1->stop();
    }
}

void AutoStartForm::StartOkCountdown(const QString& firstEnd)
{
    Timer3Tag = QStringLiteral("10");
    vuskButton2->setEnabled(false);
    vuskButton1->setCaption(QStringLiteral("Ok  (") + Timer3Tag + firstEnd);
    Timer3->start();
}

void AutoStartForm::Timer3_Timer()
{
    const int n = Timer3Tag.toInt() - 1;
    vuskButton1->setCaption(QStringLiteral("Ok (%1)").arg(n));
    if (n != 0) {
        Timer3Tag = QString::number(n);
    } else {
        Timer3->stop();
        vuskButton1_Click();
    }
}

void AutoStartForm::vuskButton1_Click()
{
    const QString caption = vuskButton1->caption();
    if (caption == u"Abbrechen") {
        StdTask::CancelFlag = true;
        AutoStartModule::EndingSession = false;
        Timer1->stop();
    } else if (caption.startsWith(QStringLiteral("Ok"))) {
        OkPressed();
    } else {
        StoreSettings();
    }
}

void AutoStartForm::OkPressed()
{
    Timer3->stop();
    hide();
    if (AutoStartModule::ActiveSection == u"start") {
        if (AutoStartModule::LoadSection(QStringLiteral("shutdown")) == 0)
            Unload();
        else
            BecomeResident();
        return;
    }
    m_shutdownRun = false;
    if (StdTask::CancelFlag)
        BecomeResident();
    else
        EndSession();
}

bool AutoStartForm::QueryUnload(CloseKind kind)
{
    if (kind == CloseKind::SessionEnd && !AutoStartModule::EndingSession) {
        // One shutdown run at a time: a further request while it runs is refused and starts nothing.
        if (m_shutdownRun)
            return false;
        if (AutoStartModule::LoadSection(QStringLiteral("shutdown")) > 0) {
            // The refusal must be answered before the list runs.
            m_shutdownRun = true;
            Timer2->start();
            return false;
        }
    }
    Unload();
    return true;
}

void AutoStartForm::ShowShutdownProgress()
{
    AutoStartModule::ActiveSection = QStringLiteral("shutdown");
    vuskMenuBar1->hide();
    Picture1->hide();
    for (vuskSheet* list : m_sheet2)
        list->hide();
    vuskSheet1->show();
    vuskButton1->setCaption(QStringLiteral("Abbrechen"));
    vuskButton1->setDefault(false);
    vuskButton2->setEnabled(true);
    vuskButton2->show();
    vuskButton2->setDefault(true);
    show();
    activateWindow();
    vuskSheet1->setFocus();
}

void AutoStartForm::Timer2_Timer()
{
    Timer2->stop();
    StdTask::CancelFlag = false;
    // Another runner process runs the list for this end right now (the stop of the systemd unit).
    m_listLock = std::make_unique<QLockFile>(AutoStartModule::ShutdownLockPath());
    m_listLock->setStaleLockTime(0);
    if (!m_listLock->tryLock(0)) {
        AutoStartModule::Log(QStringLiteral("Autostart: Die Shutdown-Liste läuft schon in einem anderen Prozess."));
        m_listLock.reset();
        m_shutdownRun = false;
        return;
    }
    if (!AutoStartModule::Entries.isEmpty()) {
        ShowShutdownProgress();
        const bool ok = ExecuteConfig();
        if (m_unloaded)
            return;
        if (!ok) {
            StartOkCountdown(QStringLiteral(")"));
            return;
        }
    }
    m_shutdownRun = false;
    hide();
    if (StdTask::CancelFlag)
        BecomeResident();
    else
        EndSession();
}

bool AutoStartForm::RunForEndingSession(QLockFile* held)
{
    // Our own list is running already: it goes on, and the session end that follows it passes.
    if (m_shutdownRun) {
        AutoStartModule::EndingSession = true;
        return true;
    }
    std::unique_ptr<QLockFile> own;
    if (!held) {
        own = std::make_unique<QLockFile>(AutoStartModule::ShutdownLockPath());
        own->setStaleLockTime(0);
        if (!own->lock())
            AutoStartModule::Log(
                QStringLiteral("Autostart: %1 kann nicht gesperrt werden").arg(AutoStartModule::ShutdownLockPath()));
        if (AutoStartModule::ShutdownListRan())
            return true;
    }
    AutoStartModule::EndingSession = true;
    m_inhibitor.release();
    bool ok = true;
    if (AutoStartModule::LoadSection(QStringLiteral("shutdown")) > 0) {
        StdTask::CancelFlag = false;
        // The session's end does not wait for ever: what has not ended in time is named.
        QTimer limit;
        limit.setSingleShot(true);
        connect(&limit, &QTimer::timeout, this, [this] {
            StopRun(QStringLiteral("die Zeit für das Ende der Sitzung ist abgelaufen (%1 Sekunden)")
                        .arg(QLocale(QLocale::German).toString(StopLimitMs / 1000.0)));
        });
        limit.start(StopLimitMs);
        ShowShutdownProgress();
        ok = ExecuteConfig();
        hide();
    }
    m_stopReason.clear();
    AutoStartModule::NoteShutdownListRan(true);
    return ok;
}

void AutoStartForm::vuskButton2_Click()
{
    StdTask::CancelFlag = true;
    Timer1->stop();
    hide();
    EndSession();
}

void AutoStartForm::EndSession()
{
    const QString choice = StdRegistry::ReadValue(
        StdRegistry::HKEY_CURRENT_USER, QStringLiteral("Software\\vusk\\Sync"), QStringLiteral("Shutdown"));
    if (choice == u"logoff" || choice == u"shutdown" || choice == u"reboot") {
        EndSessionAs(choice);
        return;
    }
    if (!m_choice) {
        m_choice = new AutoStartForm1(this);
        connect(m_choice, &AutoStartForm1::chosen, this, &AutoStartForm::EndSessionAs);
        connect(m_choice, &AutoStartForm1::cancelled, this, [this] {
            m_choice->deleteLater();
            m_choice = nullptr;
            BecomeResident();
        });
    }
    m_choice->show();
    m_choice->activateWindow();
}

void AutoStartForm::EndSessionAs(const QString& choice)
{
    AutoStartModule::EndingSession = true;
    // Our own request must not be held up by our own lock.
    m_inhibitor.release();
    // The list has run for this end (or the user ended it early): the unit's stop must not run it again.
    AutoStartModule::NoteShutdownListRan(true);
    m_listLock.reset();
    const auto failed = [this](const QString& reason) {
        AutoStartModule::EndingSession = false;
        AutoStartModule::NoteShutdownListRan(false);
        AutoStartModule::Log(QStringLiteral("Autostart: Die Sitzung kann nicht beendet werden: %1").arg(reason));
        BecomeResident();
        Prompter::MsgBox(QStringLiteral("Die Sitzung konnte nicht beendet werden.\n\n") + reason,
                         Prompter::Buttons::Ok,
                         Prompter::Icon::Exclamation,
                         AutoStartModule::AppTitle);
    };
    if (choice == u"logoff")
        StdShutdown::Logoff(false, this, failed);
    else if (choice == u"reboot")
        StdShutdown::Reboot(false, this, failed);
    else
        StdShutdown::Shutdown(false, this, failed);
}

void AutoStartForm::BecomeResident()
{
    hide();
    // While the session ends at our own request nothing is held up.
    if (AutoStartModule::EndingSession || m_unloaded)
        return;
    // Waiting again: the next end of the session runs the list again.
    m_listLock.reset();
    AutoStartModule::NoteShutdownListRan(false);
    if (AutoStartModule::LoadSection(QStringLiteral("shutdown")) > 0) {
        m_inhibitor.hold(AutoStartModule::AppTitle, QStringLiteral("Shutdown-Aktionen vor dem Beenden"));
        // The road that works on every desktop with a user systemd: the unit's stop runs the list.
        static bool unitTried = false;
        if (AutoStartModule::InstallsUnit && !unitTried) {
            unitTried = true;
            QString error;
            if (!RunnerUnit::install(AutoStartModule::AppFolder() + QStringLiteral("autostart"), error))
                AutoStartModule::Log(QStringLiteral("Autostart: keine systemd-Unit für die Shutdown-Liste: ") + error);
        }
    } else {
        m_inhibitor.release();
    }
}

void AutoStartForm::closeEvent(QCloseEvent* event)
{
    // The settings page closed by its close button: as any editor, it asks before edits are lost.
    if (m_settingsOpen && !m_unloaded) {
        event->ignore();
        LeaveSettings();
        return;
    }
    if (m_unloaded || QueryUnload(CloseKind::Other))
        event->accept();
    else
        event->ignore();
}

void AutoStartForm::keyPressEvent(QKeyEvent* event)
{
    if (m_settingsOpen && event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        LeaveSettings();
        return;
    }
    QWidget::keyPressEvent(event);
}

void AutoStartForm::Unload()
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    m_settingsOpen = false;
    // A list that is running stops waiting; its program goes on.
    StdTask::CancelFlag = true;
    Timer1->stop();
    Timer2->stop();
    Timer3->stop();
    m_inhibitor.release();
    if (m_choice)
        m_choice->close();
    hide();
    Q_EMIT ended();
}
