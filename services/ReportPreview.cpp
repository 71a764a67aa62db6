/*
 * Lays out a fixed-size dialog with a read-only text above two buttons, and builds the plain text
 * shown in it. The constructor calls Text once, which reads the files from disk at that moment, so
 * a later change to them does not appear. The buttons only end the dialog as accepted or rejected;
 * acting on that result is left to the caller.
 */
#include "services/ReportPreview.h"

#include "base/TextFile.h"

#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

QString bytes(qint64 count)
{
    return QLocale(QLocale::German).toString(count) + QStringLiteral(" Bytes");
}

} // namespace

ReportPreview::ReportPreview(const QString& address, const Fields& fields, const QStringList& files, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , Label1(new QLabel(QStringLiteral("Diese Daten werden an den Support gesendet. Prüfen Sie sie, bevor Sie auf "
                                       "\"Senden\" klicken:"),
                        this))
    , Text1(new QPlainTextEdit(this))
    , Command1(new QPushButton(QStringLiteral("Abbrechen"), this))
    , Command2(new QPushButton(QStringLiteral("Senden"), this))
{
    setWindowTitle(QStringLiteral("Diese Daten werden gesendet"));
    setFixedSize(620, 480);
    Label1->setGeometry(12, 10, 596, 36);
    Label1->setWordWrap(true);
    Text1->setGeometry(12, 50, 596, 378);
    Text1->setReadOnly(true);
    Text1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Text1->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    Text1->setPlainText(Text(address, fields, files));
    // The keyboard reaches the text (arrows, page keys) and leaves it with Tab.
    Text1->setTabChangesFocus(true);
    // Has to follow setReadOnly, which sets these flags itself and would take the keyboard
    // selection away again.
    Text1->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    Command1->setGeometry(412, 440, 94, 28);
    Command2->setGeometry(514, 440, 94, 28);
    Command2->setDefault(true);
    // An auto-default button becomes the default while it has the focus; switching that off keeps
    // Enter bound to Command2.
    Command1->setAutoDefault(false);
    setTabOrder(Text1, Command1);
    setTabOrder(Command1, Command2);
    connect(Command1, &QPushButton::clicked, this, &QDialog::reject);
    connect(Command2, &QPushButton::clicked, this, &QDialog::accept);
    Command2->setFocus();
}

QString ReportPreview::Text(const QString& address, const Fields& fields, const QStringList& files)
{
    QString text = QStringLiteral("Empfänger: ") + address + QStringLiteral("\n\nFelder des Formulars:\n");
    // Further lines of a value are indented by four blanks, deeper than the two before a field's
    // name, so they do not look like fields of their own.
    for (const auto& [name, value] : fields)
        text += QStringLiteral("  ") + name + QStringLiteral(": ") +
                QString(value).replace(QLatin1Char('\n'), QStringLiteral("\n    ")) + QLatin1Char('\n');
    if (files.isEmpty())
        return text + QStringLiteral("\nKeine Dateien.\n");
    text += QStringLiteral("\nDateien im Archiv \"report.zip\":\n");
    for (const QString& file : files)
        text += QStringLiteral("  ") + QFileInfo(file).fileName() + QStringLiteral(" (") +
                bytes(QFileInfo(file).size()) + QStringLiteral(")\n");
    for (const QString& file : files) {
        QFile in(file);
        // Taken from the path before the file is opened, and counted in bytes of the file, not in
        // decoded characters. With 3000000 bytes, 2097152 are read and the note at the end names
        // the other "902.848 Bytes".
        const qint64 size = in.size();
        text += QStringLiteral("\n===== ") + QFileInfo(file).fileName() + QStringLiteral(" =====\n");
        if (!in.open(QIODevice::ReadOnly)) {
            text += in.errorString() + QLatin1Char('\n');
            continue;
        }
        QString content = TextFile::decode(in.read(MaxShownBytes));
        content.remove(QLatin1Char('\r'));
        text += content;
        if (!content.endsWith(QLatin1Char('\n')))
            text += QLatin1Char('\n');
        if (size > MaxShownBytes)
            text += QStringLiteral("... (die übrigen ") + bytes(size - MaxShownBytes) +
                    QStringLiteral(" dieser Datei werden ebenfalls gesendet)\n");
    }
    return text;
}
