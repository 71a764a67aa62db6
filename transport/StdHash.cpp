/*
 * Hashes a text in one call: HashText takes the bytes from textBytes, runs the digest the
 * identifier names and writes it as hexadecimal. MD4, MD5 and SHA-1 come from Qt, MD2 from the
 * table-driven md2 here. No state is kept between calls.
 */
#include "transport/StdHash.h"

#include "base/StdModulText.h"

#include <QCryptographicHash>

#include <array>

namespace {

// The choice holds for the whole text: one character without an ANSI code sends all the others as
// UTF-8 too, so the two encodings never mix in one message.
QByteArray textBytes(const QString& text)
{
    for (const QChar c : text) {
        if (!StdModul::HasAnsiCode(c))
            return text.toUtf8();
    }
    return StdModul::ToAnsiBytes(text);
}

// MD2 (RFC 1319): neither Qt nor this system's OpenSSL build offers it any more.
QByteArray md2(const QByteArray& message)
{
    static constexpr std::array<quint8, 256> S = {
        41,  46,  67,  201, 162, 216, 124, 1,   61,  54,  84,  161, 236, 240, 6,   19,  98,  167, 5,   243, 192, 199,
        115, 140, 152, 147, 43,  217, 188, 76,  130, 202, 30,  155, 87,  60,  253, 212, 224, 22,  103, 66,  111, 24,
        138, 23,  229, 18,  190, 78,  196, 214, 218, 158, 222, 73,  160, 251, 245, 142, 187, 47,  238, 122, 169, 104,
        121, 145, 21,  178, 7,   63,  148, 194, 16,  137, 11,  34,  95,  33,  128, 127, 93,  154, 90,  144, 50,  39,
        53,  62,  204, 231, 191, 247, 151, 3,   255, 25,  48,  179, 72,  165, 181, 209, 215, 94,  146, 42,  172, 86,
        170, 198, 79,  184, 56,  210, 150, 164, 125, 182, 118, 252, 107, 226, 156, 116, 4,   241, 69,  157, 112, 89,
        100, 113, 135, 32,  134, 91,  207, 101, 230, 45,  168, 2,   27,  96,  37,  173, 174, 176, 185, 246, 28,  70,
        97,  105, 52,  64,  126, 15,  85,  71,  163, 35,  221, 81,  175, 58,  195, 92,  249, 206, 186, 197, 234, 38,
        44,  83,  13,  110, 133, 40,  132, 9,   211, 223, 205, 244, 65,  129, 77,  82,  106, 220, 55,  200, 108, 193,
        171, 250, 36,  225, 123, 8,   12,  189, 177, 74,  120, 136, 149, 139, 227, 99,  232, 109, 233, 203, 213, 254,
        59,  0,   29,  57,  242, 239, 183, 14,  102, 88,  208, 228, 166, 119, 114, 248, 235, 117, 75,  10,  49,  68,
        80,  180, 143, 237, 31,  26,  219, 153, 141, 51,  159, 17,  131, 20};

    QByteArray data = message;
    // Padding is always added, 1 to 16 bytes that each hold their count: 20 bytes get 12 bytes of
    // value 12, while 32 bytes or an empty message get a whole block of 16.
    const int pad = 16 - int(data.size() % 16);
    data.append(QByteArray(pad, char(pad)));

    // The checksum covers the padded message, and last runs on from block to block. It must be
    // complete before it is appended, as it is then hashed as one more block.
    std::array<quint8, 16> checksum{};
    quint8 last = 0;
    for (qsizetype block = 0; block < data.size(); block += 16) {
        for (int j = 0; j < 16; ++j) {
            const quint8 c = quint8(data.at(block + j));
            checksum[j] ^= S[c ^ last];
            last = checksum[j];
        }
    }
    data.append(reinterpret_cast<const char*>(checksum.data()), 16);

    // The first 16 bytes of x carry the state from block to block and end as the digest; the other
    // 32 are filled anew for each block.
    std::array<quint8, 48> x{};
    for (qsizetype block = 0; block < data.size(); block += 16) {
        for (int j = 0; j < 16; ++j) {
            x[16 + j] = quint8(data.at(block + j));
            x[32 + j] = x[16 + j] ^ x[j];
        }
        // t starts at 0 for each block but runs on through its 18 rounds; the cast keeps the sum a
        // valid index into S.
        quint8 t = 0;
        for (int round = 0; round < 18; ++round) {
            for (quint8& v : x) {
                v ^= S[t];
                t = v;
            }
            t = quint8(t + round);
        }
    }
    return QByteArray(reinterpret_cast<const char*>(x.data()), 16);
}

} // namespace

QString StdHash::HashText(const QString& text, qint32 algorithm)
{
    const QByteArray bytes = textBytes(text);
    QByteArray digest;
    switch (algorithm) {
    case CALG_MD2:
        digest = md2(bytes);
        break;
    case CALG_MD4:
        digest = QCryptographicHash::hash(bytes, QCryptographicHash::Md4);
        break;
    case CALG_MD5:
        digest = QCryptographicHash::hash(bytes, QCryptographicHash::Md5);
        break;
    case CALG_SHA1:
        digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
        break;
    default:
        return QString();
    }
    return QString::fromLatin1(digest.toHex().toUpper());
}
