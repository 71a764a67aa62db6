#pragma once

#include "base/StdRegistry.h"
#include "controls/sheet/vuskSheet.h"
#include "support/TempDir.h"

#include <QDir>
#include <QStringList>
#include <QtGlobal>

// A computer for the browser tests: drive C on a temporary folder holding
//   A/B/deep.txt, A/empty/, A/F.txt, cases/Doc/, cases/doc/, a.txt, Z.txt
// drive D of type 1 (no root folder), drive E of unknown type on its own folder, and "Eigene Dateien" on a
// folder holding A/F. The drive table and the shell folder live for the fixture's lifetime.
struct BrowserTree
{
    TempDir dir;
    QString c = dir.path() + QStringLiteral("/c");
    QString e = dir.path() + QStringLiteral("/e");
    QString personal = dir.path() + QStringLiteral("/personal");

    BrowserTree()
    {
        dir.write(QStringLiteral("c/A/B/deep.txt"), "x");
        QDir().mkpath(c + QStringLiteral("/A/empty"));
        dir.write(QStringLiteral("c/A/F.txt"), "x");
        dir.write(QStringLiteral("c/a.txt"), "x");
        QDir().mkpath(c + QStringLiteral("/cases/Doc"));
        QDir().mkpath(c + QStringLiteral("/cases/doc"));
        dir.write(QStringLiteral("c/Z.txt"), "x");
        QDir().mkpath(e);
        dir.write(QStringLiteral("personal/A/F"), "x");
        const QString table = QStringLiteral("C\t3\t%1\nD\t1\t%2\nE\t0\t%3\n").arg(c, dir.path() + "/d", e);
        qputenv("VUSK_DRIVE_TABLE", dir.write(QStringLiteral("drives"), table.toUtf8()).toUtf8());
        StdRegistry::WriteText(StdRegistry::HKEY_CURRENT_USER, ShellFolders, QStringLiteral("Personal"), personal);
    }
    ~BrowserTree()
    {
        qunsetenv("VUSK_DRIVE_TABLE");
        StdRegistry::DeleteValue(StdRegistry::HKEY_CURRENT_USER, ShellFolders, QStringLiteral("Personal"));
    }

    static inline const QString ShellFolders =
        QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders");

    // The rows as "indent text icon", one string each.
    static QStringList rows(const vuskSheet& sheet)
    {
        QStringList out;
        for (qint32 p = 1; p <= sheet.Count(); ++p) {
            const SheetRow row = sheet.ListItems(p);
            out << QStringLiteral("%1 %2 %3").arg(row->Indent).arg(row->Text(), row->Icon()).trimmed();
        }
        return out;
    }
    // Position of the first row with this text, 0 when none.
    static qint32 find(const vuskSheet& sheet, const QString& text, qint32 from = 1)
    {
        for (qint32 p = from; p <= sheet.Count(); ++p) {
            if (sheet.ListItems(p)->Text() == text)
                return p;
        }
        return 0;
    }
};
