#pragma once

#include <QString>

// Names in the addresses of web folders. Servers keep names as UTF-8 and expect them percent-encoded
// (RFC 3986), so a name travels as its UTF-8 bytes, every byte outside letters, digits and "-._~" as "%XX".
// A name a server holds in bytes that are not UTF-8 (a file put there by another program) is kept as those
// bytes: read as FileSystem::decodeName reads such a local name, and sent back as the same bytes.
namespace WebDavNames {

// One name (a path segment) as it goes into an address: "a b#1.txt" -> "a%20b%231.txt"; a byte that
// FileSystem::decodeName kept goes as itself ("Pr\xFCfung" -> "Pr%FCfung").
QString EncodeSegment(const QString& name);

// The path of the address with each segment encoded; the scheme, "://" and the host part stay as written.
// Separators "/" and "\" both count and are written "/".
QString EncodePath(const QString& url);

// A path or name from a server's answer, decoded: the "%XX" bytes as UTF-8, a byte that is no part of
// UTF-8 kept as FileSystem::decodeName keeps it, so no name is lost and none becomes another's. Blanks stay.
QString DecodeSegment(const QString& text);

// The text up to and including the "/" that ends the host part ("http://h:1/" of "http://h:1/a/b");
// the whole text and "/" when it has no path.
QString ServerPart(const QString& url);

} // namespace WebDavNames
