#pragma once

#include <QString>
#include <QStringView>

#include <new>

// A short text of an item's state (its ID, its version) held without a heap block where its form allows:
// a GUID "{8-4-4-4-12}" in upper or in lower case as its 16 bytes, and a text of digits and the signs of
// dates, sizes and CRCs ("|", ".", ":", " ", "-", "UTC") at four bits a character, up to 48 of them. Any
// other text is held as it is. Every text reads back exactly as it was set; a null text stays null.
class PackedText
{
public:
    PackedText() noexcept = default;
    explicit PackedText(const QString& text) { set(text); }
    PackedText(const PackedText& other);
    PackedText& operator=(const PackedText& other);
    PackedText& operator=(const QString& text);
    ~PackedText() { reset(); }

    // Room for the longest packed text: 48 symbols, each "UTC" at most.
    using Buffer = char16_t[48 * 3];

    QString toString() const;
    // The text without a heap block: written into the buffer, or the held QString's own characters. Valid
    // while both this object and the buffer stay as they are. A null text gives a null view.
    QStringView view(Buffer& buffer) const;
    bool isEmpty() const;
    // True when the text is held packed (no heap block).
    bool isPacked() const { return mode() != Text; }

private:
    enum Mode : quint8 { Nibbles = 0, GuidUpper = 1, GuidLower = 2, Text = 3 };
    static constexpr int Capacity = 24;

    Mode mode() const { return Mode(m_tag >> 6); }
    int count() const { return m_tag & 0x3F; }
    QString& text() { return *std::launder(reinterpret_cast<QString*>(m_store)); }
    const QString& text() const { return *std::launder(reinterpret_cast<const QString*>(m_store)); }
    void set(const QString& text);
    void reset();
    bool packGuid(const QString& text);
    bool packNibbles(const QString& text);

    // The packed bytes, or the QString in Text mode.
    alignas(QString) unsigned char m_store[Capacity] = {};
    // Mode in the top two bits; in Nibbles mode the number of four-bit symbols below them.
    quint8 m_tag = Nibbles;
};

static_assert(sizeof(QString) <= 24, "a QString must fit the packed store");
