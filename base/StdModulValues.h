#pragma once

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <type_traits>

// StdModul: values, collections, window and system names.
namespace StdModul {

// b when a < b, else a (the first on equality).
template <typename A, typename B>
std::common_type_t<A, B> MaxValue(A a, B b)
{
    return a < b ? b : a;
}

// a when a < b, else b.
template <typename A, typename B>
std::common_type_t<A, B> MinValue(A a, B b)
{
    return a < b ? a : b;
}

// ---- Window positions as text: "Maximized", "Minimized", or "left,right,top,bottom" in twips.
// The functions that take a window live in base/ui (StdModulWindow.h); these are the text forms.

QString WindowPositionText(bool minimized, bool maximized, const QRect& twips);
// The edges at 10 % and 90 % of the screen, joined by ", ".
QString DefaultWindowPositionText(const QSize& screenTwips);
// What a saved position asks for. Normal gives the rectangle in twips (each field read as the number it
// begins with, a missing field as 0).
enum class WindowPositionKind { None, Normal, Minimized, Maximized };
WindowPositionKind ParseWindowPositionText(const QString& text, QRect& twips);

// ---- Busy pointer

// Hourglass for the whole program before long work (false), normal pointer after it (true). Without a
// user interface (engine tests, unattended runs) nothing shows; the UI layer installs the handler.
void SetReadyCursor(bool ready);
void SetReadyCursorHandler(std::function<void(bool ready)> handler);

// Development-only branches never run in the built program.
inline bool IsInDevelopment()
{
    return false;
}

// A new GUID: "{", 32 upper-case hex digits in groups 8-4-4-4-12, "}" (38 characters).
QString NewGuid();
// Random lower-case hex digits, as many as asked for: the part that keeps side and upload names apart.
QString RandomHex(int digits);
// The logged-on user's name; "" when the system does not give it.
QString UserName();

// Whether an object reference (pointer, smart pointer, QPointer) is set or empty.
template <typename P>
bool IsSet(const P& reference)
{
    return static_cast<bool>(reference);
}
template <typename P>
bool IsNothing(const P& reference)
{
    return !static_cast<bool>(reference);
}

// ---- Collections

// An ordered collection with optional text keys (compared ignoring case) and 1-based positions.
class Collection
{
public:
    int Count() const { return static_cast<int>(m_items.size()); }
    bool IsEmpty() const { return m_items.isEmpty(); }
    // 1-based; an invalid QVariant when out of range or when no item has the key.
    QVariant Item(int position) const;
    QVariant Item(const QString& key) const;
    QString Key(int position) const;
    bool HasKey(const QString& key) const;
    // Adds before the 1-based position (0 or past the end: at the end). False, and nothing added, when the
    // key is already used.
    bool Add(const QVariant& item, const QString& key = QString(), int before = 0);
    void Remove(int position);
    void Clear();
    // The items as texts, in order.
    QStringList Texts() const;

private:
    struct Entry
    {
        QVariant item;
        QString key;
    };
    QList<Entry> m_items;
};

// Removes every item.
template <typename C>
void ClearCollection(C& collection)
{
    collection.clear();
}
inline void ClearCollection(Collection& collection)
{
    collection.Clear();
}

// True when an item is stored under the key and reads as text.
bool CollectionHasKey(const Collection& collection, const QString& key);
// Inserts the text before the first item that is greater (exact comparison), unless an item equals it
// ignoring case.
void AddSortedUnique(Collection& collection, const QString& text, const QString& key = QString());
// Inserts the text before the first item greater ignoring case; equal texts go behind their equals.
void AddSorted(Collection& collection, const QString& text, const QString& key = QString());

// ---- Messages

// "512 Bytes", "1.5 KB", "1.0 MB", "1.50 GB": the form of logs, reports and mails, which readers parse.
QString FormatBytes(double size);
// The same steps as a German reader sees them in a window: "512 Bytes", "1,5 KB", "1,0 MB", "1,50 GB".
QString FormatBytesShown(double size);
// The sizes FormatBytes wrote into a text ("300.2 KB", "1.9 KB/s") with the decimal comma of FormatBytesShown.
QString SizesShown(const QString& text);
// A line of a run whose figures stand in brackets at the end of its first cell ("erfolgreich abgeschlossen
// (2/6 Dateien, 300.2 KB, 0:00:01)", "   2* neu  (1.5 KB)<TAB>...") as a window shows it: only the sizes of that
// bracket take the decimal comma, so names and words before it stay as they are.
QString RunLineShown(const QString& line);
// "h:mm:ss"; a fraction above 0.001 counts as a full second.
QString FormatDuration(double seconds);

// The value of a key in a section of an ini file, at most 999 characters; the default when the file,
// section or key is missing.
QString ReadIniValue(const QString& file, const QString& section, const QString& key, const QString& defaultValue);

} // namespace StdModul
