#pragma once

#include <QByteArray>
#include <QString>

// SocketModule: Blowfish file and text functions, and the address and notification helpers under Socket.
namespace SocketModule {

// ---- Blowfish files and texts ----------------------------------------------------------------------

// Results of EncryptFile and DecryptFile.
enum CipherResult {
    CipherDone = 0,
    CipherBadData = 1,   // DecryptFile: wrong key or damaged file; the target is deleted
    CipherNoLibrary = 2, // Blowfish is not available; the target is not touched
    CipherFileError = 3, // a file could not be opened, read or written; `errorText` says which
};

// Bytes of a key text as the cipher takes them: Windows-1252, or UTF-8 when a character has no code there
// (so two different keys never give the same bytes).
QByteArray KeyBytes(const QString& key);

// Encrypts the source file into the target (replaced) in 5000-byte blocks, letting the event loop run once
// per block. An empty key copies the file. An empty source gives an empty target.
int EncryptFile(const QString& source, const QString& target, const QString& key, QString* errorText = nullptr);

// Decrypts what EncryptFile made. A wrong key or damaged data gives CipherBadData and leaves no target.
int DecryptFile(const QString& source, const QString& target, const QString& key, QString* errorText = nullptr);

// The text's bytes encrypted under the key as one final block, two upper-case hexadecimal digits per byte;
// the text itself when the key is empty or Blowfish is not available.
QString EncryptTextToHex(const QString& text, const QString& key);

} // namespace SocketModule
