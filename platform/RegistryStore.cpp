/*
 * Keeps a tree of registry keys and values in memory and mirrors it in one text file. Lookups go
 * through find(), which first lets refresh() read the file again when its stamp has changed;
 * changes then go through save(), which writes the whole tree anew. load() and parse() are the
 * counterpart of toText() and writeKey(), so the escapes and type names of both sides must stay in
 * step. A Batch holds back writing and reloading until the outermost one ends. Key pointers are
 * valid only until the next reload, because load() replaces the trees.
 */
#include "platform/RegistryStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringDecoder>

#include <sys/stat.h>

namespace {

// The index is the hive number. parse() compares these names exactly, case included, with the
// first part of a key line.
const char* const hiveNames[RegistryStore::HiveCount] = {
    "HKEY_CLASSES_ROOT",
    "HKEY_CURRENT_USER",
    "HKEY_LOCAL_MACHINE",
    "HKEY_USERS",
    "HKEY_PERFORMANCE_DATA",
    "HKEY_CURRENT_CONFIG",
    "HKEY_DYN_DATA",
};

// The index is the type number. Slot 0 is null, so loops and lookups start at 1; type 0 is written
// in the numeric form "REG_0".
const char* const typeNames[] = {
    nullptr,
    "REG_SZ",
    "REG_EXPAND_SZ",
    "REG_BINARY",
    "REG_DWORD",
    "REG_DWORD_BIG_ENDIAN",
    "REG_LINK",
    "REG_MULTI_SZ",
    "REG_RESOURCE_LIST",
    "REG_FULL_RESOURCE_DESCRIPTOR",
    "REG_RESOURCE_REQUIREMENTS_LIST",
};
constexpr quint32 namedTypeCount = sizeof(typeNames) / sizeof(typeNames[0]);

// Values of these types hold characters and normally end with a NUL; the data of other types is
// one character per byte.
bool isTextType(quint32 type)
{
    return type == RegistryStore::Sz || type == RegistryStore::ExpandSz || type == RegistryStore::MultiSz;
}

// The folded name is the map key, which makes lookups ignore case, while the spelling first given
// is stored beside it.
QString fold(const QString& name)
{
    return name.toCaseFolded();
}

QStringList components(const QString& path)
{
    // Empty parts vanish, so leading, trailing and doubled backslashes do no harm, and an empty
    // path means the hive itself.
    return path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

// Key names are written without escapes, so a line break in one would split its line in the file.
bool hasControlCharacter(const QString& text)
{
    for (QChar c : text) {
        if (c.unicode() < 32 || c.unicode() == 127)
            return true;
    }
    return false;
}

void escapeInto(QString& out, QStringView text, bool isName)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // In a name, "=" would end it too early and a leading "[" could make the line look like a
        // key; in data both are harmless.
        if (c == QLatin1Char('\\') || (isName && (c == QLatin1Char('=') || (i == 0 && c == QLatin1Char('['))))) {
            out += QLatin1Char('\\');
            out += c;
        } else if (c.unicode() < 32 || c.unicode() == 127) {
            out += QLatin1Char('\\');
            // Always three decimal digits, so a digit that follows stays apart: a line feed and
            // "5" become "\0105".
            out += QStringLiteral("%1").arg(c.unicode(), 3, 10, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
}

std::optional<QString> unescape(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != QLatin1Char('\\')) {
            out += c;
            continue;
        }
        if (i + 1 >= text.size())
            return std::nullopt;
        // Three digits form a character code: "\065" gives "A". With fewer digits the backslash
        // just takes the next character as it is. A code above 255 or a backslash at the end makes
        // the whole text unreadable.
        if (i + 3 < text.size() && text[i + 1].isDigit() && text[i + 2].isDigit() && text[i + 3].isDigit()) {
            const int code = text.mid(i + 1, 3).toInt();
            if (code > 255)
                return std::nullopt;
            out += QChar(code);
            i += 3;
        } else {
            out += text[++i];
        }
    }
    return out;
}

// Guards the rule that binary data holds one byte in each character.
bool fitsBytes(const QString& data)
{
    for (QChar c : data) {
        if (c.unicode() > 255)
            return false;
    }
    return true;
}

// The type of a type name, and whether the name is the numeric form that keeps data byte for byte.
std::optional<std::pair<quint32, bool>> parseType(QStringView name)
{
    for (quint32 t = 1; t < namedTypeCount; ++t) {
        if (name == QLatin1String(typeNames[t]))
            return std::make_pair(t, false);
    }
    if (!name.startsWith(QLatin1String("REG_")))
        return std::nullopt;
    bool ok = false;
    const uint number = name.mid(4).toUInt(&ok);
    // The first character must be a digit, so a sign or blank before the number is refused. An
    // empty rest has already failed the conversion, which keeps front() off an empty view.
    if (!ok || !name.mid(4).front().isDigit())
        return std::nullopt;
    return std::make_pair(quint32(number), true);
}

} // namespace

RegistryStore& RegistryStore::instance()
{
    // The location is determined at the first call; a later change of the environment variable has
    // no effect on this store.
    static RegistryStore store(defaultLocation());
    return store;
}

QString RegistryStore::defaultLocation()
{
    const QString fromEnvironment = qEnvironmentVariable("VUSK_REGISTRY_FILE");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/vusk/registry.txt");
}

QString RegistryStore::hiveName(int hive)
{
    if (hive < 0 || hive >= HiveCount)
        return QString();
    return QString::fromLatin1(hiveNames[hive]);
}

QString RegistryStore::typeName(quint32 type)
{
    // There are 11 slots, so 4 gives "REG_DWORD" while 0 and 11 give "REG_0" and "REG_11".
    if (type >= 1 && type < namedTypeCount)
        return QString::fromLatin1(typeNames[type]);
    return QStringLiteral("REG_") + QString::number(type);
}

RegistryStore::RegistryStore(const QString& file)
    : m_file(file)
{}

RegistryStore::~RegistryStore() = default;

void RegistryStore::setLocation(const QString& file)
{
    m_file = file;
    // Makes the next access load the new file, even inside a batch. Changes not yet written to the
    // old location are dropped with the trees.
    m_loaded = false;
    m_readOnly = false;
    m_dirty = false;
    m_loadProblem.clear();
    m_saveProblem.clear();
    for (auto& hive : m_hives)
        hive.reset();
}

// save() replaces the file instead of rewriting it, so the inode tells apart two versions even
// when size and time agree. A file that cannot be examined gives the default stamp, which load()
// treats as no file.
RegistryStore::FileStamp RegistryStore::stampOf() const
{
    FileStamp stamp;
    struct stat st;
    if (::stat(QFile::encodeName(m_file).constData(), &st) != 0)
        return stamp;
    stamp.exists = true;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.size = st.st_size;
    stamp.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return stamp;
}

void RegistryStore::refresh()
{
    if (!m_loaded) {
        load();
        return;
    }
    // Inside a batch the changes not yet written must not be replaced by the file's state.
    if (m_batchDepth > 0)
        return;
    if (stampOf() != m_stamp)
        load();
}

void RegistryStore::load()
{
    m_loaded = true;
    m_readOnly = false;
    m_loadProblem.clear();
    for (int i = 0; i < HiveCount; ++i) {
        m_hives[i] = std::make_unique<Key>();
        m_hives[i]->name = hiveName(i);
    }
    // Taken before reading: if another program changes the file meanwhile, the stamp no longer
    // matches and the next refresh() loads again.
    m_stamp = stampOf();
    // No file is a normal start: the hives are empty and the store may be written.
    if (!m_stamp.exists)
        return;
    QFile file(m_file);
    if (!file.open(QIODevice::ReadOnly)) {
        m_readOnly = true;
        m_loadProblem = QStringLiteral("registry store %1 cannot be read (%2); changes stay in memory only")
                            .arg(m_file, file.errorString());
        return;
    }
    QByteArray bytes = file.readAll();
    file.close();
    QStringList problems;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    // Decoding carries on past invalid bytes, so the remaining lines are still loaded; the error
    // only marks the file as damaged.
    if (decoder.hasError())
        problems << QStringLiteral("not valid UTF-8");
    parse(text, problems);
    if (problems.isEmpty())
        return;
    const QString copy =
        m_file + QStringLiteral(".damaged-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // The copy's name is exact to the second, and one that already exists counts as kept. With a
    // copy in place the store stays writable, and the next save replaces the damaged file by what
    // could be read.
    const bool kept = QFile::exists(copy) || QFile::copy(m_file, copy);
    if (!kept)
        m_readOnly = true; // without a copy the damaged file must stay as it is
    const int shown = 5;
    // Eight problems give the first five and "and 3 more".
    QString list = problems.mid(0, shown).join(QStringLiteral("; "));
    if (problems.size() > shown)
        list += QStringLiteral("; and %1 more").arg(problems.size() - shown);
    m_loadProblem =
        QStringLiteral("registry store %1 is damaged (%2); the readable entries were loaded, ").arg(m_file, list) +
        (kept ? QStringLiteral("the file was kept as %1").arg(copy)
              : QStringLiteral("it could not be copied aside and is left unchanged"));
}

void RegistryStore::parse(const QString& text, QStringList& problems)
{
    // Value lines belong to the last key line. After a key line that is refused this is null, so
    // the values below it are reported and not added to the key before.
    Key* current = nullptr;
    int lineNumber = 0;
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        ++lineNumber;
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.isEmpty())
            continue;
        const auto bad = [&](const QString& why) {
            problems << QStringLiteral("line %1: %2").arg(lineNumber).arg(why);
        };
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            const QStringView path = line.mid(1, line.size() - 2);
            // "HKEY_CURRENT_USER\Software\App" is cut into the hive name and the path
            // "Software\App"; a line with the hive alone has an empty path.
            const qsizetype cut = path.indexOf(QLatin1Char('\\'));
            const QStringView hive = cut < 0 ? path : path.left(cut);
            int number = -1;
            for (int i = 0; i < HiveCount; ++i) {
                if (hive == QLatin1String(hiveNames[i]))
                    number = i;
            }
            // ensure() is used because find() would call refresh() in the middle of loading. It
            // gives null for a path with control characters.
            current = number < 0 ? nullptr : ensure(number, cut < 0 ? QString() : path.mid(cut + 1).toString());
            if (!current)
                bad(QStringLiteral("unknown key ") + line.toString());
            continue;
        }
        if (!current) {
            bad(QStringLiteral("value outside a known key"));
            continue;
        }
        // Finds the first "=" that is not escaped, stepping over the character after each
        // backslash. In "a\=b=REG_SZ, x" the name is "a\=b", which unescape() turns into "a=b".
        qsizetype eq = -1;
        for (qsizetype i = 0; i < line.size(); ++i) {
            if (line[i] == QLatin1Char('\\'))
                ++i;
            else if (line[i] == QLatin1Char('=')) {
                eq = i;
                break;
            }
        }
        const qsizetype comma = eq < 0 ? -1 : line.indexOf(QLatin1String(", "), eq + 1);
        if (comma < 0) {
            bad(QStringLiteral("not a value line"));
            continue;
        }
        const QStringView rawName = line.left(eq);
        // A bare "@" is the value without a name; "\@" passes through unescape() and becomes a
        // value really named "@".
        const auto name = rawName == QLatin1String("@") ? std::optional<QString>(QString()) : unescape(rawName);
        const auto type = parseType(line.mid(eq + 1, comma - eq - 1));
        const auto data = unescape(line.mid(comma + 2));
        if (!name || !type || !data) {
            bad(QStringLiteral("unreadable name, type or data"));
            continue;
        }
        Value value;
        value.type = type->first;
        const bool numericForm = type->second;
        if (!numericForm && isTextType(value.type)) {
            // Puts back the one NUL that writeKey() leaves out.
            value.data = *data + QChar(0);
        } else if (!numericForm && value.type == Dword) {
            bool ok = false;
            const qint32 number = data->toInt(&ok);
            if (!ok) {
                bad(QStringLiteral("not a number: ") + *data);
                continue;
            }
            // The number is stored as four bytes, lowest first: 258 gives 2, 1, 0, 0 and -1 gives
            // 255 four times.
            const quint32 bits = quint32(number);
            for (int i = 0; i < 4; ++i)
                value.data += QChar((bits >> (8 * i)) & 0xFF);
        } else {
            if (!isTextType(value.type) && !fitsBytes(*data)) {
                bad(QStringLiteral("binary data holds a character above 255"));
                continue;
            }
            value.data = *data;
        }
        // A name that occurs twice keeps its first place in the order, but the later line supplies
        // spelling and data.
        const QString folded = fold(*name);
        if (!current->values.contains(folded))
            current->valueOrder << folded;
        current->values.insert(folded, {*name, value});
    }
}

void RegistryStore::save()
{
    // The destructor of the outermost Batch sees the flag and calls save() again.
    if (m_batchDepth > 0) {
        m_dirty = true;
        return;
    }
    m_saveProblem.clear();
    // The file holds something that could be neither read nor copied aside, so the changes stay in
    // memory.
    if (m_readOnly) {
        m_saveProblem = QStringLiteral("registry store %1 was not read; it is not overwritten").arg(m_file);
        return;
    }
    const QString folder = QFileInfo(m_file).absolutePath();
    // Only a folder created here is restricted to its owner; the permissions of an existing one
    // are left alone.
    if (!QDir(folder).exists() && QDir().mkpath(folder))
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // QSaveFile writes to a temporary file and puts it in place on commit(), so a failed write
    // leaves the old file whole. The permissions are narrowed before any content is written.
    QSaveFile file(m_file);
    const QByteArray bytes = toText().toUtf8();
    bool ok = file.open(QIODevice::WriteOnly);
    ok = ok && file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    ok = ok && file.write(bytes) == bytes.size();
    if (ok)
        ok = file.commit();
    else
        file.cancelWriting();
    if (!ok) {
        m_saveProblem = QStringLiteral("registry store %1 could not be written: %2").arg(m_file, file.errorString());
        return;
    }
    // Remembers the store's own write, so that the next refresh() does not take it for a foreign
    // change.
    m_stamp = stampOf();
}

RegistryStore::Key* RegistryStore::find(int hive, const QString& path)
{
    if (hive < 0 || hive >= HiveCount)
        return nullptr;
    refresh();
    Key* key = m_hives[hive].get();
    for (const QString& part : components(path)) {
        const auto it = key->subkeys.find(fold(part));
        if (it == key->subkeys.end())
            return nullptr;
        key = it->second.get();
    }
    return key;
}

// Expects a valid hive number and loaded hives, since it neither checks the range nor refreshes.
// Missing keys are created on the way; existing ones keep their first spelling.
RegistryStore::Key* RegistryStore::ensure(int hive, const QString& path)
{
    Key* key = m_hives[hive].get();
    for (const QString& part : components(path)) {
        if (hasControlCharacter(part))
            return nullptr;
        auto& slot = key->subkeys[fold(part)];
        if (!slot) {
            slot = std::make_unique<Key>();
            slot->name = part;
        }
        key = slot.get();
    }
    return key;
}

bool RegistryStore::keyExists(int hive, const QString& path)
{
    return find(hive, path) != nullptr;
}

bool RegistryStore::createKey(int hive, const QString& parentPath, const QString& relativePath)
{
    Key* parent = find(hive, parentPath);
    if (!parent)
        return false;
    // The whole path is checked before the first key is made, so a refused name leaves no
    // half-built path behind.
    if (hasControlCharacter(relativePath))
        return false;
    Key* key = parent;
    bool created = false;
    for (const QString& part : components(relativePath)) {
        auto& slot = key->subkeys[fold(part)];
        if (!slot) {
            slot = std::make_unique<Key>();
            slot->name = part;
            created = true;
        }
        key = slot.get();
    }
    // An existing key is a success too, but causes no write.
    if (created)
        save();
    return true;
}

bool RegistryStore::deleteKey(int hive, const QString& path)
{
    QStringList parts = components(path);
    // An empty path would be the hive itself, which cannot be deleted.
    if (parts.isEmpty())
        return false;
    const QString name = parts.takeLast();
    Key* parent = find(hive, parts.join(QLatin1Char('\\')));
    if (!parent)
        return false;
    const auto it = parent->subkeys.find(fold(name));
    // A key with subkeys is refused, so a tree has to be deleted from its leaves upwards. The
    // key's own values go with it.
    if (it == parent->subkeys.end() || !it->second->subkeys.empty())
        return false;
    parent->subkeys.erase(it);
    save();
    return true;
}

QStringList RegistryStore::subkeyNames(int hive, const QString& path)
{
    QStringList names;
    if (const Key* key = find(hive, path)) {
        for (const auto& [folded, subkey] : key->subkeys)
            names << subkey->name;
    }
    return names;
}

QStringList RegistryStore::valueNames(int hive, const QString& path)
{
    QStringList names;
    if (const Key* key = find(hive, path)) {
        // Follows the order in which the values were added; the map itself is only used for
        // lookups.
        for (const QString& folded : key->valueOrder)
            names << key->values.value(folded).first;
    }
    return names;
}

std::optional<RegistryStore::Value> RegistryStore::value(int hive, const QString& path, const QString& name)
{
    const Key* key = find(hive, path);
    if (!key)
        return std::nullopt;
    const auto it = key->values.constFind(fold(name));
    if (it == key->values.cend())
        return std::nullopt;
    // Handed out by value, so the result outlives a later reload.
    return it->second;
}

bool RegistryStore::setValue(int hive, const QString& path, const QString& name, const Value& value)
{
    Key* key = find(hive, path);
    if (!key)
        return false;
    const QString folded = fold(name);
    auto it = key->values.find(folded);
    if (it == key->values.end()) {
        key->valueOrder << folded;
        key->values.insert(folded, {name, value});
    } else if (it->second == value) {
        return true;
    } else {
        it->second = value;
    }
    save();
    // False here means the file could not be written; the new value is in memory all the same.
    return m_saveProblem.isEmpty();
}

bool RegistryStore::deleteValue(int hive, const QString& path, const QString& name)
{
    Key* key = find(hive, path);
    if (!key)
        return false;
    const QString folded = fold(name);
    if (!key->values.remove(folded))
        return false;
    // The map and the order list must name the same values, as valueNames() and writeKey() look up
    // each entry of the list.
    key->valueOrder.removeOne(folded);
    save();
    return true;
}

RegistryStore::Batch::Batch(RegistryStore& store)
    : m_store(store)
{
    // Must come before the depth is raised, because refresh() does not look at the file inside a
    // batch.
    m_store.refresh();
    ++m_store.m_batchDepth;
}

RegistryStore::Batch::~Batch()
{
    // Nested batches write once, when the depth returns to 0, and not at all when nothing was
    // changed.
    if (--m_store.m_batchDepth == 0 && m_store.m_dirty) {
        m_store.m_dirty = false;
        m_store.save();
    }
}

QString RegistryStore::toText()
{
    refresh();
    QString out;
    for (int i = 0; i < HiveCount; ++i)
        writeKey(out, hiveName(i), *m_hives[i]);
    return out;
}

void RegistryStore::writeKey(QString& out, const QString& path, const Key& key) const
{
    // A hive without values needs no line of its own; every other key has one, so empty keys survive.
    const bool isHive = !path.contains(QLatin1Char('\\'));
    if (!isHive || !key.values.isEmpty())
        out += QLatin1Char('[') + path + QStringLiteral("]\r\n");
    // A key's values come before its subkeys, since parse() assigns them to the key line last
    // read.
    for (const QString& folded : key.valueOrder) {
        const auto& [name, value] = key.values.value(folded);
        if (name.isEmpty())
            out += QLatin1Char('@');
        else if (name == QLatin1String("@"))
            out += QStringLiteral("\\@");
        else
            escapeInto(out, name, true);
        out += QLatin1Char('=');
        const bool endsWithNul = value.data.endsWith(QChar(0));
        // Just one NUL is dropped: a list "a", NUL, "b", NUL, NUL is written as "a\000b\000" and
        // gets its last NUL back on reading.
        if (isTextType(value.type) && endsWithNul) {
            out += typeName(value.type) + QStringLiteral(", ");
            escapeInto(out, QStringView(value.data).chopped(1), false);
        } else if (value.type == Dword && value.data.size() == 4 && fitsBytes(value.data)) {
            // Built from the highest byte down and written as a signed number, the form parse()
            // expects: 255 four times gives "-1".
            quint32 bits = 0;
            for (int i = 3; i >= 0; --i)
                bits = (bits << 8) | value.data[i].unicode();
            out += QStringLiteral("REG_DWORD, ") + QString::number(qint32(bits));
        } else {
            // Anything else is kept byte for byte; text types without their NUL use the numeric name so
            // that reading does not add one.
            const bool named =
                !isTextType(value.type) && value.type != Dword && value.type >= 1 && value.type < namedTypeCount;
            // REG_DWORD data that is not four bytes needs the numeric name as well, because under
            // the plain name parse() would expect a decimal number.
            out += (named ? typeName(value.type) : QStringLiteral("REG_") + QString::number(value.type)) +
                   QStringLiteral(", ");
            escapeInto(out, value.data, false);
        }
        out += QStringLiteral("\r\n");
    }
    for (const auto& [folded, subkey] : key.subkeys)
        writeKey(out, path + QLatin1Char('\\') + subkey->name, *subkey);
}
