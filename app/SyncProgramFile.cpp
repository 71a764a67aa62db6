/*
 * Judges whether a file can take the place of the running program by reading it whole into memory
 * and testing it step by step: ELF magic, kind of machine, bounds of the tables and segments, then
 * the mark. The first test that fails returns its reason as German text, and an empty string means
 * that none failed. The order matters: checkLayout copies headers in the machine's own byte order,
 * so it may run only after the comparison with /proc/self/exe has shown that the file uses the
 * same.
 */
#include "app/SyncProgramFile.h"

#include "core/vuskSyncModuleSettings.h"

#include <QByteArrayView>
#include <QFile>

#include <cstring>
#include <elf.h>

namespace SyncProgramFile {

namespace {

// Every build of the main program holds these bytes; other programs of the system do not.
constexpr char ProgramMark[] = "vusk:tandrel-sync-program:1";

template <typename Ehdr, typename Phdr>
QString checkLayout(const QByteArray& bytes)
{
    if (bytes.size() < qsizetype(sizeof(Ehdr)))
        return QStringLiteral("kein vollständiger Programmkopf");
    Ehdr header;
    // Copied rather than cast, because the buffer need not be aligned for the header type.
    std::memcpy(&header, bytes.constData(), sizeof header);
    const quint64 size = quint64(bytes.size());
    if (header.e_type != ET_EXEC && header.e_type != ET_DYN)
        return QStringLiteral("kein ausführbares Programm");
    // With e_shoff 9000 and 30 entries of 64 bytes the file must hold at least 10920 bytes.
    const quint64 sections = quint64(header.e_shoff) + quint64(header.e_shnum) * header.e_shentsize;
    if (header.e_shoff == 0 || sections > size)
        return QStringLiteral("unvollständig (Abschnittstabelle fehlt)");
    const quint64 table = quint64(header.e_phoff) + quint64(header.e_phnum) * sizeof(Phdr);
    if (header.e_phentsize != sizeof(Phdr) || table > size)
        return QStringLiteral("unvollständig (Segmenttabelle fehlt)");
    for (int i = 0; i < header.e_phnum; ++i) {
        Phdr segment;
        std::memcpy(&segment, bytes.constData() + header.e_phoff + quint64(i) * sizeof(Phdr), sizeof segment);
        if (quint64(segment.p_offset) + segment.p_filesz > size)
            return QStringLiteral("unvollständig (Segment reicht über das Dateiende)");
    }
    return {};
}

QByteArray readAll(const QString& file)
{
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

} // namespace

QString Problem(const QString& file)
{
    const QByteArray bytes = readAll(file);
    if (bytes.size() < EI_NIDENT || std::memcmp(bytes.constData(), ELFMAG, SELFMAG) != 0)
        return QStringLiteral("kein Programm");
    // The running program tells which kind of executable this machine runs.
    QFile self(QStringLiteral("/proc/self/exe"));
    const QByteArray ident = self.open(QIODevice::ReadOnly) ? self.read(EI_NIDENT + 4) : QByteArray();
    // The two bytes behind e_type are e_machine. A short file or an unreadable /proc/self/exe also
    // ends here, as a refusal.
    if (ident.size() < EI_NIDENT + 4 || bytes.left(EI_NIDENT).mid(EI_CLASS, 2) != ident.mid(EI_CLASS, 2) ||
        bytes.mid(EI_NIDENT + 2, 2) != ident.mid(EI_NIDENT + 2, 2))
        return QStringLiteral("Programm für ein anderes System");
    const QString layout = bytes.at(EI_CLASS) == ELFCLASS64 ? checkLayout<Elf64_Ehdr, Elf64_Phdr>(bytes)
                                                            : checkLayout<Elf32_Ehdr, Elf32_Phdr>(bytes);
    if (!layout.isEmpty())
        return layout;
    if (!bytes.contains(QByteArrayView(ProgramMark)))
        return QStringLiteral("nicht das Programm ") + QStringLiteral("sync");
    return {};
}

} // namespace SyncProgramFile
