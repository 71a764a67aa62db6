#pragma once

#include <QString>

// StdHash: message digests for HTTP Digest authentication.
namespace StdHash {

// Algorithm identifiers (the values the system has always used for them).
constexpr qint32 CALG_MD2 = 0x8001;
constexpr qint32 CALG_MD4 = 0x8002;
constexpr qint32 CALG_MD5 = 0x8003;
constexpr qint32 CALG_SHA1 = 0x8004;

// The digest of the text's bytes as upper-case hexadecimal digits; "" for an unknown algorithm.
// The bytes are the text's ANSI codes, or its UTF-8 form when a character has no ANSI code.
QString HashText(const QString& text, qint32 algorithm);

} // namespace StdHash
