/*
 * Offers registry-style reading, writing, enumeration and deletion on top of RegistryStore. A root
 * number and key path are turned by SplitRootKey and resolve into a hive and a path below it, and
 * the operation then works on that place. Values of the user's Run key are diverted to
 * AutostartEntries. Enumeration shares a table of open keys whose handles can also serve as roots.
 * The file type functions and the export are built on the same public reading and writing
 * functions, and writers of several steps hold a RegistryStore::Batch around them.
 */
#include "base/StdRegistry.h"

#include "base/ApplicationPath.h"
#include "base/StdLog.h"
#include "base/StdModulFiles.h"
#include "base/StdModulText.h"
#include "platform/AutostartEntries.h"
#include "platform/RegistryStore.h"
#include "platform/SpecialFolders.h"

#include <QCoreApplication>
#include <QHash>
#include <QStringDecoder>

#include <limits>
#include <optional>

namespace StdRegistry {

namespace {

// As a signed number this is -2147483648, so root 1 becomes -2147483647, the bit pattern
// 0x80000001.
constexpr KeyHandle predefinedBase = std::numeric_limits<qint32>::min(); // 0x80000000
// Starts well above the root numbers 0 to 6, so an open handle passed as a root is not mistaken
// for a hive.
constexpr KeyHandle firstOpenHandle = 0x1000;

// A key opened by EnumSubkey or EnumValue: where it is and the names it had when first enumerated.
struct OpenKey
{
    int hive = -1;
    QString path;
    // Each list is filled at its first use and then stays fixed, so keys or values deleted during
    // an enumeration do not shift the later indexes. No list means not read yet, which differs
    // from an empty one.
    std::optional<QStringList> subkeys;
    std::optional<QStringList> values;
};

QHash<KeyHandle, OpenKey>& openKeys()
{
    static QHash<KeyHandle, OpenKey> keys;
    return keys;
}

// Counts upward without reusing closed handles, so a stale handle finds no entry in openKeys.
KeyHandle nextHandle = firstOpenHandle;

// Leaves out the separator when either side is empty, so no path gains a leading or trailing
// backslash here.
QString joinPath(const QString& base, const QString& path)
{
    if (base.isEmpty())
        return path;
    if (path.isEmpty())
        return base;
    return base + QLatin1Char('\\') + path;
}

RegistryStore& store()
{
    return RegistryStore::instance();
}

// A problem of the store file goes to the log once per occurrence, so a damaged or unwritable store
// never goes unnoticed while the registry functions themselves stay silent as their callers expect.
void reportProblems()
{
    // The last logged text of each kind is remembered; otherwise a lasting problem would be logged
    // again at every registry call.
    static QString lastLoad;
    static QString lastSave;
    RegistryStore& s = RegistryStore::instance();
    if (!s.loadProblem().isEmpty() && s.loadProblem() != lastLoad) {
        lastLoad = s.loadProblem();
        StdLog::WriteLog(lastLoad, 0, StdLog::LogKind::Error);
    }
    if (!s.saveProblem().isEmpty() && s.saveProblem() != lastSave) {
        lastSave = s.saveProblem();
        StdLog::WriteLog(lastSave, 0, StdLog::LogKind::Error);
    }
}

// Where a root and key path point: a hive and the full path below it; nothing for an invalid root.
struct Place
{
    int hive = -1;
    QString path;
    bool valid() const { return hive >= 0; }
};

// Works on copies, because SplitRootKey changes both root and path. Root -1 with "HKCU\Software\x"
// gives hive 1 and "Software\x"; an open handle gives that key's hive and its path with keyPath
// appended. Any other root leaves hive at -1, which callers must test with valid().
Place resolve(qint32 root, const QString& keyPath)
{
    QString path = keyPath;
    const KeyHandle handle = SplitRootKey(root, path);
    Place place;
    if (handle >= predefinedBase && handle < predefinedBase + RegistryStore::HiveCount) {
        place.hive = int(handle - predefinedBase);
        place.path = path;
    } else if (const auto it = openKeys().constFind(handle); it != openKeys().cend()) {
        place.hive = it->hive;
        place.path = joinPath(it->path, path);
    }
    return place;
}

// The user's Run key holds the programs the session starts at login: its values live as XDG autostart
// entries (platform/AutostartEntries), not in the store.
const QStringList RunKey = {QStringLiteral("software"),
                            QStringLiteral("microsoft"),
                            QStringLiteral("windows"),
                            QStringLiteral("currentversion"),
                            QStringLiteral("run")};

// Empty parts are skipped and case is folded, so "\Software\\Microsoft\" compares equal to
// "software\microsoft".
QStringList foldedComponents(const QString& path)
{
    QStringList parts = path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    for (QString& part : parts)
        part = part.toCaseFolded();
    return parts;
}

// The same path in another hive, such as HKEY_LOCAL_MACHINE, is an ordinary key of the store.
bool isRunKey(const Place& place)
{
    return place.hive == HKEY_CURRENT_USER && foldedComponents(place.path) == RunKey;
}

// The Run key itself or a key above it.
bool holdsRunKey(const Place& place)
{
    if (place.hive != HKEY_CURRENT_USER)
        return false;
    // Compares the path with the beginning of RunKey: "Software\Microsoft" matches its first two
    // parts. A key below Run has six parts against five and does not match, and neither does the
    // bare hive.
    const QStringList parts = foldedComponents(place.path);
    return !parts.isEmpty() && RunKey.mid(0, parts.size()) == parts;
}

// Falls back to Latin-1 when Qt offers no windows-1252 decoder; the bytes 0x80 to 0x9F then come
// out as control characters.
QString fromAnsiBytes(const QByteArray& bytes)
{
    QStringDecoder decoder("windows-1252");
    if (!decoder.isValid())
        return QString::fromLatin1(bytes);
    return decoder.decode(bytes);
}

bool isTextType(qint32 type)
{
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// Text types are stored with their closing zero character, which is cut off here. The last
// character goes whatever it is, so writers must include the terminator.
QString valueText(const RegistryStore::Value& value)
{
    const QString& data = value.data;
    switch (value.type) {
    case REG_DWORD: {
        quint32 bits = 0;
        // The lowest byte is stored first, so the loop starts at the highest. Missing bytes count
        // as 0: a single character 5 reads as 5, and four characters 0xFF read as -1.
        for (int i = 3; i >= 0; --i)
            bits = (bits << 8) | (i < data.size() ? (data[i].unicode() & 0xFF) : 0);
        return QString::number(qint32(bits));
    }
    case REG_BINARY:
        return data;
    case REG_MULTI_SZ: {
        // Drops the zero that closes the list, then turns each string's own zero into a line end:
        // a, 0, b, 0, 0 becomes "a\r\nb\r\n".
        QString text = data.chopped(data.isEmpty() ? 0 : 1);
        text.replace(QChar(0), QStringLiteral("\r\n"));
        return text;
    }
    default:
        return data.isEmpty() ? QString() : data.chopped(1);
    }
}

// Index 0 closes whatever handle refers to and opens the key anew; later indexes ignore root and
// keyPath and rely on the handle alone. The handle is read even at index 0, so callers must
// initialise it and pass the same variable through the whole loop.
QString enumerate(qint32 root, const QString& keyPath, qint32 index, KeyHandle& handle, bool values)
{
    auto& keys = openKeys();
    if (index == 0) {
        keys.remove(handle);
        handle = 0;
        const Place place = resolve(root, keyPath);
        // The Run key's values live outside the store, so they can be enumerated even when the
        // store has no such key. Its subkeys still need the key to exist.
        if (!place.valid() || (!store().keyExists(place.hive, place.path) && !(values && isRunKey(place))))
            return QString();
        handle = nextHandle++;
        keys.insert(handle, OpenKey{place.hive, place.path, std::nullopt, std::nullopt});
    }
    const auto it = keys.find(handle);
    if (it == keys.end()) {
        handle = 0;
        return QString();
    }
    std::optional<QStringList>& names = values ? it->values : it->subkeys;
    if (!names) {
        if (values && isRunKey(Place{it->hive, it->path}))
            names = AutostartEntries::names();
        else
            names = values ? store().valueNames(it->hive, it->path) : store().subkeyNames(it->hive, it->path);
        // The default value has an empty name, which a caller would take for the end of the
        // enumeration, so it is shown as "@".
        for (QString& name : *names) {
            if (name.isEmpty())
                name = QStringLiteral("@");
        }
    }
    // Running past the end closes the key. A loop that stops earlier leaves it open, and its
    // handle remains usable as a root.
    if (index < 0 || index >= names->size()) {
        keys.erase(it);
        handle = 0;
        return QString();
    }
    return names->at(index);
}

// The one exception to the rule of extension plus "file".
QString className(const QString& ext)
{
    return ext == QLatin1String("jpg") ? QStringLiteral("jpegfile") : ext + QStringLiteral("file");
}

QString programPath()
{
    return StdModul::ApplicationFilePath();
}

} // namespace

QString ReadValue(qint32 root, const QString& keyPath, const QString& valueName, const QString& defaultValue)
{
    const Place place = resolve(root, keyPath);
    if (!place.valid())
        return defaultValue;
    // The store keeps a key's default value under the empty name.
    const QString name = valueName == QLatin1String("@") ? QString() : valueName;
    if (isRunKey(place))
        return AutostartEntries::read(name).value_or(defaultValue);
    const auto value = store().value(place.hive, place.path, name);
    reportProblems();
    // The default stands in for a missing value, not for an empty one: a stored empty text is
    // returned as "".
    return value ? valueText(*value) : defaultValue;
}

QString ReadValueType(qint32 root, const QString& keyPath, const QString& valueName)
{
    const Place place = resolve(root, keyPath);
    if (!place.valid())
        return QString();
    const QString name = valueName == QLatin1String("@") ? QString() : valueName;
    // Autostart entries carry no type of their own and are reported as text.
    if (isRunKey(place))
        return AutostartEntries::read(name) ? RegistryStore::typeName(REG_SZ) : QString();
    const auto value = store().value(place.hive, place.path, name);
    return value ? RegistryStore::typeName(value->type) : QString();
}

QStringList ListSubkeys(qint32 root, const QString& keyPath)
{
    const Place place = resolve(root, keyPath);
    return place.valid() ? store().subkeyNames(place.hive, place.path) : QStringList();
}

QStringList ListValues(qint32 root, const QString& keyPath)
{
    const Place place = resolve(root, keyPath);
    if (!place.valid())
        return QStringList();
    if (isRunKey(place))
        return AutostartEntries::names();
    QStringList names = store().valueNames(place.hive, place.path);
    for (QString& name : names) {
        if (name.isEmpty())
            name = QStringLiteral("@");
    }
    return names;
}

QString EnumSubkey(qint32 root, const QString& keyPath, qint32 index, KeyHandle& handle)
{
    return enumerate(root, keyPath, index, handle, false);
}

QString EnumValue(qint32 root, const QString& keyPath, qint32 index, KeyHandle& handle)
{
    return enumerate(root, keyPath, index, handle, true);
}

QString ShellFolder(const QString& name)
{
    // The names of the user's "Shell Folders" key and the special-folder numbers of the same folders.
    static const QHash<QString, int> specialFolders = {
        {QStringLiteral("desktop"), 0x10},
        {QStringLiteral("programs"), 0x02},
        {QStringLiteral("start menu"), 0x0b},
        {QStringLiteral("personal"), 0x05},
        {QStringLiteral("startup"), 0x07},
        {QStringLiteral("my music"), 0x0d},
        {QStringLiteral("my video"), 0x0e},
        {QStringLiteral("my pictures"), 0x27},
        {QStringLiteral("appdata"), 0x1a},
        {QStringLiteral("local appdata"), 0x1c},
        {QStringLiteral("cache"), 0x20},
    };
    QString folder = ReadValue(HKEY_CURRENT_USER,
                               QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders"),
                               name);
    // An empty value counts as missing. The name is looked up in lower case, and a name outside
    // the table gives -1 and leaves the folder empty.
    if (folder.isEmpty()) {
        const int number = specialFolders.value(name.toLower(), -1);
        if (number >= 0)
            folder = SpecialFolders::path(number);
    }
    return StdModul::AddSeparator(folder);
}

QString AppDataFolder()
{
    return ShellFolder(QStringLiteral("AppData"));
}

void WriteText(qint32 root, const QString& keyPath, const QString& valueName, const QString& text)
{
    // Handled before CreateKeyPath, so writing an autostart entry creates no key in the store. A
    // failed write is logged unless it was for the default value.
    if (const Place run = resolve(root, keyPath); isRunKey(run)) {
        const QString name = valueName == QLatin1String("@") ? QString() : valueName;
        if (!AutostartEntries::write(name, text) && !name.isEmpty())
            StdLog::WriteLog(QStringLiteral("Autostart-Eintrag kann nicht geschrieben werden: ") +
                                 AutostartEntries::fileOf(name),
                             0,
                             StdLog::LogKind::Error);
        return;
    }
    // Covers both creating the key and setting the value. CreateKeyPath opens a batch of its own
    // inside this one, so batches must be able to nest.
    RegistryStore::Batch batch(store());
    CreateKeyPath(root, keyPath);
    const Place place = resolve(root, keyPath);
    if (!place.valid())
        return;
    const QString name = valueName == QLatin1String("@") ? QString() : valueName;
    // Kept as characters, not code-page bytes, so no character of a Linux path or name is lost.
    store().setValue(place.hive, place.path, name, RegistryStore::Value{REG_SZ, text + QChar(0)});
}

void WriteNumber(qint32 root, const QString& keyPath, const QString& valueName, qint32 number)
{
    RegistryStore::Batch batch(store());
    CreateKeyPath(root, keyPath);
    // WriteRawValue does not create keys, hence the call before it. For the Run key it accepts
    // text types alone, so a number is not stored there.
    WriteRawValue(root, keyPath, valueName, REG_DWORD, DwordToBytes(number), 4);
}

void WriteRawValue(
    qint32 root, const QString& keyPath, const QString& valueName, qint32 type, const QByteArray& data, qint32 length)
{
    const Place place = resolve(root, keyPath);
    if (!place.valid())
        return;
    // A negative length counts as 0, and one beyond the data takes all of it. For text types the
    // length has to include the closing zero, because valueText cuts off the last character.
    const QByteArray bytes = data.left(qMax(length, 0));
    // The text is cut at its first zero, which keeps the terminator out of the entry; of a
    // REG_MULTI_SZ value just the first string is used.
    if (isRunKey(place)) {
        // Only text can start a program at login.
        if (isTextType(type))
            WriteText(root, keyPath, valueName, fromAnsiBytes(bytes).section(QChar(0), 0, 0));
        return;
    }
    RegistryStore::Value value;
    value.type = quint32(type);
    // Latin-1 maps each byte to one character of the same number, so numbers and binary data can
    // be read back byte by byte. Text is decoded into real characters instead.
    value.data = isTextType(type) ? fromAnsiBytes(bytes) : QString::fromLatin1(bytes);
    const QString name = valueName == QLatin1String("@") ? QString() : valueName;
    store().setValue(place.hive, place.path, name, value);
    reportProblems();
}

void CreateKeyPath(qint32 root, const QString& keyPath)
{
    QString rest = keyPath;
    // Called for its effect on root and rest: the hive name leaves the path and root becomes the
    // hive's number, so the CreateKey calls below do not search for a hive in the remaining path.
    const KeyHandle handle = SplitRootKey(root, rest);
    Q_UNUSED(handle);
    RegistryStore::Batch batch(store());
    QString parent;
    // Creates one level per pass, parents first. "Software\x\y" creates Software below the hive,
    // then x below Software, then y below "Software\x".
    while (!rest.isEmpty()) {
        const QString component = StdModul::GetToken(rest, QStringLiteral("\\"));
        CreateKey(root, parent, component);
        parent = joinPath(parent, component);
    }
}

void CreateKey(qint32 root, const QString& parentPath, const QString& name)
{
    const Place place = resolve(root, parentPath);
    if (!place.valid())
        return;
    store().createKey(place.hive, place.path, name);
    reportProblems();
}

// "@" is not translated here, so a name taken from ListValues needs its "@" turned into "" first.
void DeleteValue(qint32 root, const QString& keyPath, const QString& valueName)
{
    const Place place = resolve(root, keyPath);
    if (!place.valid())
        return;
    if (isRunKey(place)) {
        AutostartEntries::remove(valueName);
        return;
    }
    store().deleteValue(place.hive, place.path, valueName);
    reportProblems();
}

// Works from the deepest keys upward. ListSubkeys returns a list of its own, so deleting keys
// inside the loop does not disturb it.
void DeleteKey(qint32 root, const QString& keyPath)
{
    if (keyPath.isEmpty())
        return;
    QString path = keyPath;
    // After this, root is the hive's number and path is free of the hive name, the form the
    // recursive calls need. A path that named just a hive is now empty and ends the function
    // before anything is deleted.
    SplitRootKey(root, path);
    if (path.isEmpty())
        return;
    RegistryStore::Batch batch(store());
    for (const QString& name : ListSubkeys(root, path))
        DeleteKey(root, path + QLatin1Char('\\') + name);
    // The store may have no Run key even though autostart entries exist, and the recursion would
    // then not reach it. Testing this key and its place above Run removes the entries in that case
    // too.
    const Place place = resolve(root, path);
    if (holdsRunKey(place)) {
        // Only the entries this system wrote: the other programs' entries are no values of ours.
        for (const QString& name : AutostartEntries::names())
            AutostartEntries::remove(name);
    }
    if (place.valid())
        store().deleteKey(place.hive, place.path);
    reportProblems();
}

QString ProgramCommand()
{
    return QLatin1Char('"') + programPath() + QStringLiteral("\" \"%1\"");
}

// The quoted form returns what stands between the first two quotes, so blanks in the path survive.
QString ProgramOfCommand(const QString& command)
{
    if (command.startsWith(QLatin1Char('"')))
        return command.mid(1).section(QLatin1Char('"'), 0, 0);
    // Without a "%1" part indexOf gives -1, and left(-1) returns the whole text.
    QString program = command.left(command.indexOf(QStringLiteral(" \"%1\"")));
    // A switch after the program ("-decrypt"); a blank and a dash inside a folder's name stay.
    const qsizetype option = program.lastIndexOf(QStringLiteral(" -"));
    // A slash after the last " -" means that the dash belongs to a folder. From "/opt/my -dir/prog
    // -decrypt" the switch is cut, leaving "/opt/my -dir/prog"; that result itself would stay
    // unchanged.
    if (option >= 0 && !program.mid(option).contains(QLatin1Char('/')))
        program.truncate(option);
    return program;
}

QString ProgramIcon()
{
    return programPath() + QStringLiteral(",0");
}

// An extension that already belongs to another class is left alone. For txt and open, ".txt"
// receives txtfile, and the class receives the description, the command under "shell\open\command"
// and the icon. Calling it again with another verb adds that verb's command beside the first.
void RegisterFileType(const QString& ext, const QString& description, const QString& verb)
{
    const QString cls = className(ext);
    const QString owner = ReadValue(HKEY_CLASSES_ROOT, QLatin1Char('.') + ext, QStringLiteral("@"));
    if (ext.isEmpty() || (!owner.isEmpty() && owner != cls))
        return;
    RegistryStore::Batch batch(store());
    WriteText(HKEY_CLASSES_ROOT, QLatin1Char('.') + ext, QStringLiteral("@"), cls);
    WriteText(HKEY_CLASSES_ROOT, cls, QStringLiteral("@"), description);
    WriteText(HKEY_CLASSES_ROOT,
              cls + QStringLiteral("\\shell\\") + verb + QStringLiteral("\\command"),
              QStringLiteral("@"),
              ProgramCommand());
    // Other verbs leave the icon as it is.
    if (verb == QLatin1String("open"))
        WriteText(HKEY_CLASSES_ROOT, cls + QStringLiteral("\\DefaultIcon"), QStringLiteral("@"), ProgramIcon());
}

void UnregisterFileType(const QString& ext)
{
    const QString cls = ext + QStringLiteral("file");
    // Nothing is removed unless the extension still points to this class, so an association taken
    // over by another program survives.
    if (ReadValue(HKEY_CLASSES_ROOT, QLatin1Char('.') + ext, QStringLiteral("@")) != cls)
        return;
    RegistryStore::Batch batch(store());
    // Removes the link to the class but not the extension's key, which may hold other values. The
    // class itself goes with all its verbs.
    DeleteValue(HKEY_CLASSES_ROOT, QLatin1Char('.') + ext, QString());
    DeleteKey(HKEY_CLASSES_ROOT, cls);
}

qint16 GetFileTypeState(const QString& ext, const QString& description)
{
    const QString cls = ext + QStringLiteral("file");
    const QString owner = ReadValue(HKEY_CLASSES_ROOT, QLatin1Char('.') + ext, QStringLiteral("@"));
    // A free extension is not turned away here; it goes on to the comparison below and gets 2 when
    // the class values differ.
    if (ext.isEmpty() || (!owner.isEmpty() && owner != cls))
        return 0;
    const QString command =
        ReadValue(HKEY_CLASSES_ROOT, cls + QStringLiteral("\\shell\\open\\command"), QStringLiteral("@"));
    // Associations written before the program path was quoted still count as ours.
    const QString oldCommand = programPath() + QStringLiteral(" \"%1\"");
    // Description, command and icon must all match. If the program moves to another folder, its
    // command and icon no longer match and the answer becomes 2.
    if (ReadValue(HKEY_CLASSES_ROOT, cls, QStringLiteral("@")) != description ||
        (command != ProgramCommand() && command != oldCommand) ||
        ReadValue(HKEY_CLASSES_ROOT, cls + QStringLiteral("\\DefaultIcon"), QStringLiteral("@")) != ProgramIcon())
        return 2;
    return 1;
}

qint32 RegisterDll(const QString& libraryFile, qint32 mode)
{
    Q_UNUSED(mode);
    if (libraryFile.isEmpty())
        return 2;
    // Component libraries registering themselves through their own entry points exist only on the
    // original platform; here no library of that kind can be loaded.
    return 1;
}

// Names are matched exactly, in upper case. An unknown name gives -1, the same number as
// HiveFromPath.
qint32 RootKeyOf(const QString& hiveName)
{
    static const QHash<QString, qint32> roots = {
        {QStringLiteral("HKEY_CLASSES_ROOT"), 0},
        {QStringLiteral("HKCR"), 0},
        {QStringLiteral("HKEY_CURRENT_USER"), 1},
        {QStringLiteral("HKCU"), 1},
        {QStringLiteral("HKEY_LOCAL_MACHINE"), 2},
        {QStringLiteral("HKLM"), 2},
        {QStringLiteral("HKEY_USERS"), 3},
        {QStringLiteral("HKEY_PERFORMANCE_DATA"), 4},
        {QStringLiteral("HKEY_CURRENT_CONFIG"), 5},
        {QStringLiteral("HKEY_DYN_DATA"), 6},
    };
    return roots.value(hiveName, -1);
}

KeyHandle SplitRootKey(qint32& root, QString& keyPath)
{
    if (root == HiveFromPath) {
        keyPath.replace(QLatin1Char('/'), QLatin1Char('\\'));
        // In "HKCU:\Software\x" the colon is at 4: the hive is the 4 characters before it, and
        // removing 6 characters leaves "Software\x". Without ":\" the hive is the text before the
        // first backslash.
        const qsizetype drive = keyPath.indexOf(QStringLiteral(":\\"));
        QString hive;
        if (drive >= 0) {
            hive = keyPath.left(drive);
            keyPath.remove(0, drive + 2);
        } else {
            hive = StdModul::GetToken(keyPath, QStringLiteral("\\"));
        }
        root = RootKeyOf(hive);
    }
    // Open handles and predefined handles lie outside this range and pass through unchanged.
    if (root >= 0 && root < RegistryStore::HiveCount)
        return predefinedBase + root;
    return root;
}

QByteArray DwordToBytes(qint32 number)
{
    // Unsigned, so the shifts treat a negative number as plain bits: 258 gives the bytes 2, 1, 0,
    // 0, and -1 gives four times 0xFF.
    const quint32 bits = quint32(number);
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char((bits >> (8 * i)) & 0xFF);
    return bytes;
}

// Writes a key's values before its subkeys and appends to text, so the caller's earlier content
// stays. The hive is taken off the path once, and the recursion passes on the resolved root and
// the shortened path.
qint32 ExportKey(QString& text, qint32 root, const QString& keyPath, const QString& subPath)
{
    QString path = keyPath;
    SplitRootKey(root, path);
    const QString key = path + subPath;
    // The default value arrives as "@", which ReadValue and ReadValueType translate back.
    for (const QString& name : ListValues(root, key)) {
        text += name + QLatin1Char('=') + ReadValueType(root, key, name) + QStringLiteral(", ") +
                StdModul::EscapeText(ReadValue(root, key, name)) + QStringLiteral("\r\n");
    }
    // subPath begins with a backslash, which mid(1) drops for the heading. With subPath "\a" and
    // subkey b the line is "[a\b]", and the recursion continues with "\a\b".
    const QString relative = subPath.isEmpty() ? QString() : subPath.mid(1) + QLatin1Char('\\');
    for (const QString& name : ListSubkeys(root, key)) {
        text += QLatin1Char('[') + relative + name + QStringLiteral("]\r\n");
        ExportKey(text, root, path, subPath + QLatin1Char('\\') + name);
    }
    return 0;
}

} // namespace StdRegistry
