#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>

// The per-user registry of this system: hives of keys, each key with named typed values ("" is the key's
// default value). Names compare case-insensitively and keep the case they were created with; subkeys
// enumerate in case-insensitive name order, values in the order they were first set.
//
// The store lives in one text file (location: $VUSK_REGISTRY_FILE, else "vusk/registry.txt" in the XDG
// config folder), loaded on first use and kept in memory. Every change rewrites the file atomically with
// mode 0600. Before each operation the file is checked for a change by another process (our small
// programs share it) and reloaded when it changed, so one process never writes back another's stale state.
//
// File format: one "[hive\key\path]" line per key, followed by its values as
//   name=TYPE, data
// with "@" for the default value (a value really named "@" is written "\@"). Names escape "\", "=" and
// control characters; data escapes "\" and control characters ("\ddd", three decimal digits). Text types
// hold their text without the final NUL, REG_DWORD its signed decimal number, every other type its bytes
// one character each. "REG_" and a decimal type number stands for data kept byte for byte.
//
// A damaged file is never lost: the readable lines are loaded, the file is copied aside, and the
// problem is reported in loadProblem(). A file that cannot be read at all is not overwritten.
class RegistryStore
{
public:
    enum Type : quint32 {
        None = 0,
        Sz = 1,
        ExpandSz = 2,
        Binary = 3,
        Dword = 4,
        DwordBigEndian = 5,
        Link = 6,
        MultiSz = 7,
    };
    static constexpr int HiveCount = 7; // HKEY_CLASSES_ROOT (0) ... HKEY_DYN_DATA (6)

    // A value's data as characters: text types hold their text with its terminating NUL character; other
    // types hold one character per byte (codes 0 to 255).
    struct Value
    {
        quint32 type = Sz;
        QString data;
        bool operator==(const Value&) const = default;
    };

    // The store of this process, at location().
    static RegistryStore& instance();
    // Where the store file is: $VUSK_REGISTRY_FILE or the XDG config folder.
    static QString defaultLocation();
    // The long name of a hive ("HKEY_CURRENT_USER"), "" for a number out of range.
    static QString hiveName(int hive);
    // "REG_SZ" ... "REG_RESOURCE_REQUIREMENTS_LIST" for types 1 to 10, else "REG_" and the number.
    static QString typeName(quint32 type);

    explicit RegistryStore(const QString& file);
    ~RegistryStore();
    RegistryStore(const RegistryStore&) = delete;
    RegistryStore& operator=(const RegistryStore&) = delete;

    QString location() const { return m_file; }
    // Points the store at another file (tests) and forgets what was loaded.
    void setLocation(const QString& file);

    // Key paths are components joined by "\"; empty components are skipped, "" is the hive itself.
    bool keyExists(int hive, const QString& path);
    // Creates the missing keys of the relative path below an existing key; true when the key exists
    // afterwards. Names holding a control character are refused.
    bool createKey(int hive, const QString& parentPath, const QString& relativePath);
    // Deletes a key that has no subkeys (the hive itself cannot be deleted).
    bool deleteKey(int hive, const QString& path);
    // Names of the subkeys and of the values ("" for the default value); empty for a missing key.
    QStringList subkeyNames(int hive, const QString& path);
    QStringList valueNames(int hive, const QString& path);

    std::optional<Value> value(int hive, const QString& path, const QString& name);
    // Sets a value of an existing key; false when the key is missing or the store cannot be written.
    bool setValue(int hive, const QString& path, const QString& name, const Value& value);
    bool deleteValue(int hive, const QString& path, const QString& name);

    // Changes made while a Batch lives are written once, when the outermost Batch ends.
    class Batch
    {
    public:
        explicit Batch(RegistryStore& store);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        RegistryStore& m_store;
    };

    // What went wrong while loading the file ("" when nothing did); set again by each (re)load.
    QString loadProblem() const { return m_loadProblem; }
    // What went wrong at the last write ("" after a good one).
    QString saveProblem() const { return m_saveProblem; }

    // The whole store in the file format.
    QString toText();

private:
    struct Key
    {
        QString name;
        std::map<QString, std::unique_ptr<Key>> subkeys;  // by case-folded name
        QList<QString> valueOrder;                        // case-folded names, first set first
        QHash<QString, std::pair<QString, Value>> values; // case-folded name -> (name, value)
    };

    void refresh();
    void load();
    void parse(const QString& text, QStringList& problems);
    void save();
    Key* find(int hive, const QString& path);
    Key* ensure(int hive, const QString& path);
    void writeKey(QString& out, const QString& path, const Key& key) const;

    struct FileStamp
    {
        bool exists = false;
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = 0;
        qint64 mtimeNs = 0;
        bool operator==(const FileStamp&) const = default;
    };
    FileStamp stampOf() const;

    QString m_file;
    bool m_loaded = false;
    bool m_readOnly = false; // the file exists but could not be read: never overwrite it
    FileStamp m_stamp;
    std::unique_ptr<Key> m_hives[HiveCount];
    int m_batchDepth = 0;
    bool m_dirty = false;
    QString m_loadProblem;
    QString m_saveProblem;
};
