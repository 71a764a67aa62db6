#pragma once

#include <QHash>
#include <QString>
#include <QStringView>

#include <type_traits>

// Texts compared as their lower-case forms, without making those forms where the texts are ASCII (IDs,
// most names): a look-up then copies nothing.
namespace LowerText {

inline bool isAscii(QStringView text)
{
    return QtPrivate::isAscii(text);
}

inline char16_t asciiLower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
}

// FNV-1a over the lower-case form.
inline size_t hash(QStringView text)
{
    const auto mix = [](QStringView units) {
        quint64 h = 14695981039346656037ULL;
        for (const QChar c : units) {
            h ^= asciiLower(c.unicode());
            h *= 1099511628211ULL;
        }
        return size_t(h);
    };
    return isAscii(text) ? mix(text) : mix(text.toString().toLower());
}

inline bool equal(QStringView a, QStringView b)
{
    // The usual answer of a look-up: the very text.
    if (a == b)
        return true;
    // Outside ASCII a lower-case form may differ in length, or be ASCII where the text is not.
    if (!isAscii(a) || !isAscii(b))
        return a.toString().toLower() == b.toString().toLower();
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (asciiLower(a.at(i).unicode()) != asciiLower(b.at(i).unicode()))
            return false;
    }
    return true;
}

} // namespace LowerText

// Values found by a text that is compared as its lower-case form (an ID, a name), holding one hash per value
// instead of a copy of the text: the text's hash leads to the value, and keyOf(value) confirms it. The few
// texts that keyOf can no longer confirm (the value changed since, see keepWhole) or whose hash another
// text holds already are kept whole beside it. The first value inserted under a text keeps it. Key is what
// keyOf gives: a QString, or a type that writes its text into a Key::Buffer (view) without a heap block.
template <typename Ptr, typename Key = QString>
class HashedLookup
{
public:
    using KeyOf = Key (*)(const Ptr& value);
    explicit HashedLookup(KeyOf keyOf)
        : m_keyOf(keyOf)
    {}

    Ptr find(const QString& key) const
    {
        const Ptr value = m_byHash.value(LowerText::hash(key));
        if (value && sameKey(m_keyOf(value), key))
            return value;
        return m_whole.isEmpty() ? Ptr() : m_whole.value(key.toLower());
    }
    // False (and nothing changed) when a value holds the text already. ownKey: the text is what keyOf gives for
    // the value (saves reading it once more).
    bool insert(QStringView key, const Ptr& value, bool ownKey = false)
    {
        const size_t hash = LowerText::hash(key);
        const auto it = m_byHash.constFind(hash);
        if (it != m_byHash.constEnd() && *it && sameKey(m_keyOf(*it), key))
            return false;
        if (!m_whole.isEmpty() && m_whole.contains(key.toString().toLower()))
            return false;
        // A value keyOf does not give this text for is held under the whole text.
        if (it == m_byHash.constEnd() && (ownKey || sameKey(m_keyOf(value), key)))
            m_byHash.insert(hash, value);
        else
            m_whole.insert(key.toString().toLower(), value);
        return true;
    }
    // Only when it is that value that holds the text.
    void remove(const QString& key, const Ptr& value)
    {
        const auto it = m_byHash.constFind(LowerText::hash(key));
        if (it != m_byHash.constEnd() && *it == value) {
            m_byHash.erase(it);
            return;
        }
        if (m_whole.isEmpty())
            return;
        const auto whole = m_whole.constFind(key.toLower());
        if (whole != m_whole.constEnd() && *whole == value)
            m_whole.erase(whole);
    }
    // Before what keyOf gives for the value changes: it stays found under the text it holds now.
    void keepWhole(const QString& key, const Ptr& value)
    {
        const auto it = m_byHash.constFind(LowerText::hash(key));
        if (it == m_byHash.constEnd() || *it != value)
            return;
        m_whole.insert(key.toLower(), *it);
        m_byHash.erase(it);
    }
    void clear()
    {
        m_byHash.clear();
        m_whole.clear();
    }

private:
    static bool sameKey(const Key& held, QStringView key)
    {
        if constexpr (std::is_same_v<Key, QString>) {
            return LowerText::equal(held, key);
        } else {
            typename Key::Buffer buffer;
            return LowerText::equal(held.view(buffer), key);
        }
    }

    KeyOf m_keyOf;
    QHash<size_t, Ptr> m_byHash;
    QHash<QString, Ptr> m_whole; // lower case
};
