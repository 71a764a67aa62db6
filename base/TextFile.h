#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>

// The system's text files (configuration, index, version lists, start list, ini, language file, log,
// autostart.ini) as bytes on disk. Peers on Windows write Windows-1252; a Linux file name can
// hold characters that code page lacks, so such a text is written as UTF-8 instead of losing them.
// Reading recognises UTF-8 by a valid multi-byte sequence; anything else is Windows-1252.
// Line ends are the caller's business: the system's files use CR LF.
namespace TextFile {

// A whole file's bytes as text (a byte-order mark at its start is not part of it).
QString decode(const QByteArray& bytes);
// The same for a text inside a file or message (a name, a value): a leading U+FEFF is a character of it.
QString decodeText(const QByteArray& bytes);
// UTF-8 bytes as text, a leading U+FEFF included (QString::fromUtf8 takes it for a byte-order mark).
QString fromUtf8(QByteArrayView utf8);
QByteArray encode(const QString& text);
// What encode gives for the text these UTF-8 bytes hold; ASCII bytes are given back as they are.
QByteArray encodeUtf8(const QByteArray& utf8);

// True when every character has a Windows-1252 code.
bool fitsAnsi(const QString& text);

// Reads the whole file; false (and an empty text) when it cannot be opened.
bool read(const QString& path, QString& text);

// Replaces the file atomically (temporary file, then rename); false when any step fails.
bool write(const QString& path, const QString& text);
// The same for a file that holds secrets: readable and writable by its owner only, also when it replaces a
// file that others could read.
bool writePrivate(const QString& path, const QString& text);

// The same two for bytes that encode gave already.
bool writeBytes(const QString& path, const QByteArray& bytes);
bool writePrivateBytes(const QString& path, const QByteArray& bytes);
// True when the file holds exactly these bytes (a caller may then leave it alone).
bool holdsBytes(const QString& path, const QByteArray& bytes);

// Bytes handed over piece by piece, for a document that is not to be held whole a second time: the function
// calls write with each piece in order, stops at the first false and then gives false back.
using Pieces = std::function<bool(const std::function<bool(QByteArrayView)>& write)>;
// True when every piece is ASCII.
bool piecesAscii(const Pieces& pieces);
// The pieces as one array (for the few places that need it whole).
QByteArray joinPieces(qsizetype size, const Pieces& pieces);
// writePrivateBytes and holdsBytes for size bytes given in pieces.
bool writePrivatePieces(const QString& path, const Pieces& pieces);
bool holdsPieces(const QString& path, qsizetype size, const Pieces& pieces);
// writePrivatePieces for a copy that only helps to look into a problem later: replaced whole under its name,
// but without waiting for the disk (a power cut may take it; nothing reads it back as data).
bool writePrivateCopyPieces(const QString& path, const Pieces& pieces);

// Appends to the file, creating it. Keeps one encoding per file: a text that needs UTF-8 appended to a
// file holding Windows-1252 characters converts the file to UTF-8 first.
bool append(const QString& path, const QString& text);

} // namespace TextFile
