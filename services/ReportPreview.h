#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// What a problem report is about to send, shown before it goes ("Diese Daten werden gesendet"): the
// server, every field of the form and the text of every file in the archive. "Senden" (Enter) sends,
// "Abbrechen" (Esc, the close box) sends nothing.
class ReportPreview : public QDialog
{
    Q_OBJECT

public:
    using Fields = QList<std::pair<QString, QString>>;

    ReportPreview(const QString& address, const Fields& fields, const QStringList& files, QWidget* parent = nullptr);

    // The text the dialog shows. A file is shown up to MaxShownBytes; a note says how much more of it goes.
    static QString Text(const QString& address, const Fields& fields, const QStringList& files);
    static constexpr qint64 MaxShownBytes = 2 << 20;

    QLabel* Label1;
    QPlainTextEdit* Text1;
    QPushButton* Command1; // "Abbrechen"
    QPushButton* Command2; // "Senden"
};
