#pragma once

#include <QDialog>
#include <QStringList>

class vuskButton;
class vuskKeywords;

// The keywords of one or more records of a document folder, chosen in the keyword picker. The caller names
// the known keywords and each record's set; after Ok (Tag "*") Sets holds the chosen sets in the same order.
class SyncKeywordDialog : public QDialog
{
    Q_OBJECT

public:
    SyncKeywordDialog(const QStringList& known, const QStringList& sets, QWidget* owner = nullptr);

    vuskKeywords* Keywords = nullptr;
    vuskButton* ButtonOk = nullptr;
    vuskButton* ButtonCancel = nullptr;
    QString Tag;
    // Each record's keywords joined by ",".
    QStringList Sets;

private:
    void setKeyword(const QString& keyword, bool enabled);
};
