/*
 * Plays the part of systemd's manager on a D-Bus bus, so that code which starts, stops, enables or
 * reloads units can be tested without the real one. The constructor starts a thread that owns the
 * connection and answers the calls, while the test sets up and inspects units through the public
 * methods. Both sides share one State, guarded by its mutex. Whether a unit exists is decided by
 * its file on disk; its activity, the recorded calls and the stop commands live only in memory.
 */
#include "FakeSystemd.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QMutex>
#include <QPointer>
#include <QSemaphore>
#include <QThread>

// One entry of the change lists that enabling and disabling return. On the bus it is a structure
// of three strings, so the order of the fields is part of the protocol.
struct FakeChange
{
    QString type;
    QString file;
    QString destination;
};
Q_DECLARE_METATYPE(FakeChange)
using FakeChanges = QList<FakeChange>;

QDBusArgument& operator<<(QDBusArgument& argument, const FakeChange& change)
{
    argument.beginStructure();
    argument << change.type << change.file << change.destination;
    argument.endStructure();
    return argument;
}

// Reads the fields in the order in which operator<< writes them; the two have to change together.
const QDBusArgument& operator>>(const QDBusArgument& argument, FakeChange& change)
{
    argument.beginStructure();
    argument >> change.type >> change.file >> change.destination;
    argument.endStructure();
    return argument;
}

// Shared by the test's thread and the serving thread. The methods here take no lock themselves:
// the caller holds the mutex. They must not lock it either, as a QMutex locked twice by the same
// thread deadlocks.
struct FakeSystemd::State
{
    struct Unit
    {
        QString active = QStringLiteral("inactive");
        // How many reads of ActiveState still see "deactivating" after a stop. 0 stops the unit at
        // once, and a negative number keeps it deactivating until setActiveState() is called.
        int stopReads = 0;
        int reads = 0;
        bool stopping = false;
    };

    mutable QMutex mutex;
    QString folder;
    // Taken from the environment when the State is made, so a test has to set XDG_RUNTIME_DIR
    // before it constructs a FakeSystemd.
    QString runtimeFolder = qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/systemd/user");
    QMap<QString, Unit> units;
    QMap<QString, QString> packaged;   // unit -> file outside the folder
    QMap<QString, QByteArray> dropIns; // unit -> its runtime drop-ins as the last Reload read them
    QStringList calls;
    QStringList stopActions;

    // A packaged unit's path wins over a file of the same name in the folder.
    QString file(const QString& unit) const { return packaged.value(unit, folder + u'/' + unit); }
    // Looks at the disk on each call, so a unit whose file is deleted is gone at once, without a
    // Reload.
    bool exists(const QString& unit) const { return QFileInfo(file(unit)).isFile(); }

    static QByteArray read(const QString& path)
    {
        QFile in(path);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }
    void readDropIns()
    {
        // Starting from empty drops the units whose drop-in folder has been removed since the last
        // Reload.
        dropIns.clear();
        for (const QString& entry : QDir(runtimeFolder).entryList({QStringLiteral("*.d")}, QDir::Dirs)) {
            QByteArray text;
            const QDir dir(runtimeFolder + u'/' + entry);
            // Sorted by name, since the order decides which ExecStop= line clears which. The line
            // break added to each file keeps its last line from running into the first line of the
            // next.
            for (const QString& conf : dir.entryList({QStringLiteral("*.conf")}, QDir::Files, QDir::Name))
                text += read(dir.filePath(conf)) + '\n';
            // Cutting off ".d" leaves the unit's name: "a.service.d" belongs to "a.service".
            dropIns.insert(entry.chopped(2), text);
        }
    }
    // ExecStop= of the unit file, then of its drop-ins: each line adds a command, an empty one clears them.
    QString stopAction(const QString& unit) const
    {
        QStringList commands;
        // The unit file is read afresh, but the drop-ins are those of the last Reload: a drop-in
        // written without a Reload has no effect. With "ExecStop=/x" in the unit and "ExecStop="
        // then "ExecStop=/y" in a drop-in, the result is "/y".
        const QByteArray text = read(file(unit)) + '\n' + dropIns.value(unit);
        for (const QByteArray& line : text.split('\n')) {
            if (!line.startsWith("ExecStop="))
                continue;
            // 9 is the length of "ExecStop=".
            const QString command = QString::fromUtf8(line.mid(9)).trimmed();
            if (command.isEmpty())
                commands.clear();
            else
                commands << command;
        }
        return commands.join(QStringLiteral("; "));
    }
};

namespace {

const QString ManagerPath = QStringLiteral("/org/freedesktop/systemd1");

// systemd's object path of a unit: every byte that is no letter or digit as "_" and two hex digits.
QString unitPath(const QString& unit)
{
    QString path = ManagerPath + QStringLiteral("/unit/");
    // "a.service" ends up as "a_2eservice". The cast to quint8 keeps bytes above 7F from turning
    // into negative numbers where char is signed.
    for (const char c : unit.toUtf8()) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            path += QLatin1Char(c);
        else
            path += u'_' + QString::number(quint8(c), 16).rightJustified(2, u'0');
    }
    return path;
}

// The D-Bus object of one unit. It holds only the name and looks everything up in the State at
// each read, so it stays valid when the unit's file comes or goes.
class FakeUnit : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.systemd1.Unit")
    Q_PROPERTY(QString ActiveState READ activeState)
    Q_PROPERTY(QString LoadState READ loadState)
    Q_PROPERTY(QString FragmentPath READ fragmentPath)

public:
    FakeUnit(std::shared_ptr<FakeSystemd::State> state, const QString& name, QObject* parent)
        : QObject(parent)
        , state_(std::move(state))
        , name_(name)
    {}

    QString activeState() const
    {
        QMutexLocker lock(&state_->mutex);
        FakeSystemd::State::Unit& unit = state_->units[name_];
        ++unit.reads;
        // Reading is what moves a stop forward. With stopReads at 2, the first two reads return
        // "deactivating" and the third finds 0 and returns "inactive".
        if (unit.stopping && unit.stopReads >= 0 && unit.stopReads-- == 0) {
            unit.active = QStringLiteral("inactive");
            unit.stopping = false;
        }
        // Without a unit file the answer is "inactive", whatever state was stored for the name.
        return state_->exists(name_) ? unit.active : QStringLiteral("inactive");
    }
    QString loadState() const
    {
        QMutexLocker lock(&state_->mutex);
        return state_->exists(name_) ? QStringLiteral("loaded") : QStringLiteral("not-found");
    }
    QString fragmentPath() const
    {
        QMutexLocker lock(&state_->mutex);
        return state_->exists(name_) ? state_->file(name_) : QString();
    }

private:
    std::shared_ptr<FakeSystemd::State> state_;
    QString name_;
};

// The manager object. QDBusContext lets a slot answer with a D-Bus error; once the error is sent,
// the value the slot returns is not, so the empty results after noSuchUnit() never reach the
// caller.
class FakeManager : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.systemd1.Manager")

public:
    FakeManager(std::shared_ptr<FakeSystemd::State> state, const QDBusConnection& connection)
        : state_(std::move(state))
        , connection_(connection)
    {}

public Q_SLOTS:
    // Succeeds even for a unit without a file, whose object then reports LoadState "not-found".
    // GetUnit() answers the same case with an error.
    QDBusObjectPath LoadUnit(const QString& name) { return objectOf(name); }

    QDBusObjectPath GetUnit(const QString& name)
    {
        if (!exists(name)) {
            noSuchUnit(name);
            return {};
        }
        return objectOf(name);
    }

    QDBusObjectPath StartUnit(const QString& name, const QString& mode)
    {
        record(QStringLiteral("StartUnit ") + name + u' ' + mode);
        if (!exists(name)) {
            noSuchUnit(name);
            return {};
        }
        // Locked only now, because record() and exists() each take the same mutex for themselves.
        QMutexLocker lock(&state_->mutex);
        state_->units[name].active = QStringLiteral("active");
        return QDBusObjectPath(ManagerPath + QStringLiteral("/job/1"));
    }

    QDBusObjectPath StopUnit(const QString& name, const QString& mode)
    {
        record(QStringLiteral("StopUnit ") + name + u' ' + mode);
        if (!exists(name)) {
            noSuchUnit(name);
            return {};
        }
        QMutexLocker lock(&state_->mutex);
        FakeSystemd::State::Unit& unit = state_->units[name];
        // Stopping an inactive unit runs no stop command, though the call itself is still
        // recorded.
        if (unit.active != QLatin1String("inactive")) {
            if (const QString action = state_->stopAction(name); !action.isEmpty())
                state_->stopActions << name + QStringLiteral(": ") + action;
            // With stopReads at 0 the unit is inactive before the reply goes out; otherwise it
            // waits in "deactivating" for the reads in FakeUnit::activeState().
            unit.stopping = unit.stopReads != 0;
            unit.active = unit.stopping ? QStringLiteral("deactivating") : QStringLiteral("inactive");
        }
        return QDBusObjectPath(ManagerPath + QStringLiteral("/job/2"));
    }

    void Reload()
    {
        record(QStringLiteral("Reload"));
        QMutexLocker lock(&state_->mutex);
        state_->readDropIns();
    }

    // QtDBus sends the return value first and then the non-const reference as a second output. The
    // first unit without a file ends the call with an error. The links are only reported; none is
    // made on disk.
    bool EnableUnitFiles(const QStringList& files, bool runtime, bool force, QList<FakeChange>& changes)
    {
        record(QStringLiteral("EnableUnitFiles ") + files.join(u' ') + (runtime ? " runtime" : "") +
               (force ? " force" : ""));
        for (const QString& file : files) {
            if (!exists(file)) {
                noSuchUnit(file);
                return false;
            }
            changes << FakeChange{QStringLiteral("symlink"), QStringLiteral("default.target.wants/") + file, file};
        }
        return true;
    }

    // Unlike enabling, this does not ask whether the unit's file exists, so it also works after
    // the file has been deleted.
    QList<FakeChange> DisableUnitFiles(const QStringList& files, bool runtime)
    {
        record(QStringLiteral("DisableUnitFiles ") + files.join(u' ') + (runtime ? " runtime" : ""));
        FakeChanges changes;
        for (const QString& file : files)
            changes << FakeChange{QStringLiteral("unlink"), QStringLiteral("default.target.wants/") + file, {}};
        return changes;
    }

private:
    bool exists(const QString& name)
    {
        QMutexLocker lock(&state_->mutex);
        return state_->exists(name);
    }

    void record(const QString& call)
    {
        QMutexLocker lock(&state_->mutex);
        state_->calls << call;
    }

    void noSuchUnit(const QString& name)
    {
        sendErrorReply(QStringLiteral("org.freedesktop.systemd1.NoSuchUnit"),
                       QStringLiteral("Unit %1 not loaded.").arg(name));
    }

    // Registers a unit's object the first time it is asked for and reuses it later. The manager is
    // its parent and deletes it.
    QDBusObjectPath objectOf(const QString& name)
    {
        const QString path = unitPath(name);
        if (!connection_.objectRegisteredAt(path))
            connection_.registerObject(path, new FakeUnit(state_, name, this), QDBusConnection::ExportAllProperties);
        return QDBusObjectPath(path);
    }

    std::shared_ptr<FakeSystemd::State> state_;
    QDBusConnection connection_;
};

class ServingThread : public QThread
{
public:
    ServingThread(std::shared_ptr<FakeSystemd::State> state, const QString& address)
        : state_(std::move(state))
        , address_(address)
    {}

    // Released once the outcome of the setup is known. As serving is written before the release
    // and read after the acquire, it needs no lock.
    QSemaphore ready;
    bool serving = false;

protected:
    void run() override
    {
        const QString name = QStringLiteral("fake-systemd");
        {
            // Connection and manager are made inside run() so that they belong to this thread and
            // its event loop delivers the calls. The inner block ends their life before
            // disconnectFromBus() closes the connection by name.
            QDBusConnection connection = QDBusConnection::connectToBus(address_, name);
            FakeManager manager(state_, connection);
            serving = connection.isConnected() &&
                      connection.registerObject(ManagerPath, &manager, QDBusConnection::ExportAllSlots) &&
                      connection.registerService(QStringLiteral("org.freedesktop.systemd1"));
            // Released after a failed setup too, or the constructor would wait forever.
            ready.release();
            if (serving)
                exec();
            connection.unregisterService(QStringLiteral("org.freedesktop.systemd1"));
        }
        QDBusConnection::disconnectFromBus(name);
    }

private:
    std::shared_ptr<FakeSystemd::State> state_;
    QString address_;
};

} // namespace

// Returns only when the service is on the bus or its setup has failed; serving() tells which. The
// types are registered and the folder is set before the thread starts, since it may use them right
// away.
FakeSystemd::FakeSystemd(const QString& busAddress, const QString& unitFolder)
    : state_(std::make_shared<State>())
{
    qDBusRegisterMetaType<FakeChange>();
    qDBusRegisterMetaType<FakeChanges>();
    state_->folder = unitFolder;
    auto* thread = new ServingThread(state_, busAddress);
    thread_ = thread;
    thread->start();
    thread->ready.acquire();
    serving_ = thread->serving;
}

FakeSystemd::~FakeSystemd()
{
    // Ends the event loop and waits for run() to finish its cleanup, as a running QThread must not
    // be deleted.
    thread_->quit();
    thread_->wait();
    delete thread_;
}

bool FakeSystemd::serving() const
{
    return serving_;
}

void FakeSystemd::setActiveState(const QString& unit, const QString& state)
{
    QMutexLocker lock(&state_->mutex);
    state_->units[unit].active = state;
    // Ends a stop in progress, so later reads do not overwrite the state set here.
    state_->units[unit].stopping = false;
}

QString FakeSystemd::activeState(const QString& unit) const
{
    QMutexLocker lock(&state_->mutex);
    // Unlike a read over D-Bus, this neither counts as a read nor moves a stop forward, and it
    // does not look for the unit's file. An unknown unit gives "inactive".
    return state_->units.value(unit).active;
}

void FakeSystemd::setStopReads(const QString& unit, int reads)
{
    QMutexLocker lock(&state_->mutex);
    state_->units[unit].stopReads = reads;
}

void FakeSystemd::addPackagedUnit(const QString& unit, const QString& file)
{
    QMutexLocker lock(&state_->mutex);
    state_->packaged.insert(unit, file);
}

QStringList FakeSystemd::calls() const
{
    QMutexLocker lock(&state_->mutex);
    return state_->calls;
}

QStringList FakeSystemd::stopActions() const
{
    QMutexLocker lock(&state_->mutex);
    return state_->stopActions;
}

int FakeSystemd::stateReads(const QString& unit) const
{
    QMutexLocker lock(&state_->mutex);
    // Counts the reads of the ActiveState property over the bus, for units without a file as well.
    return state_->units.value(unit).reads;
}

#include "FakeSystemd.moc"
