#pragma once

#include <QString>
#include <QStringView>

#include <cstring>

// A short text of an item's state (its ID, its version) held without a heap block where its form allows:
// a GUID "{8-4-4-4-12}" in upper or in lower case as its 16 bytes, and a text of digits and the signs of
// dates, sizes and CRCs ("|", ".", ":", " ", "-", "UTC") at four bits a character, up to 48 of them. Any
// other text is held in a block of its own. Every text reads back exactly as it was set; a null text stays null.
// The object is its 25 bytes, aligned as bytes are: two of them beside each other take 50 bytes, not 64.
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
    // In Text mode the store begins with the address of the text's block.
    const QString* held() const
    {
        const QString* text;
        std::memcpy(&text, m_store, sizeof text);
        return text;
    }
    void hold(const QString& text);
    const QString& text() const { return *held(); }
    void set(const QString& text);
    void reset();
    bool packGuid(const QString& text);
    bool packNibbles(const QString& text);

    // The packed bytes, or the address of the text in Text mode.
    unsigned char m_store[Capacity] = {};
    // Mode in the top two bits; in Nibbles mode the number of four-bit symbols below them.
    quint8 m_tag = Nibbles;
};

static_assert(sizeof(PackedText) == 25 && alignof(PackedText) == 1, "a packed text is its bytes");
