#pragma once

#include <QDialog>

class QLabel;
class vuskSheet;

// A small sizeable window with one list of lines: its user fills vuskSheet1, may set its columns, place
// and width, and shows it modally.
class SyncUpdateInfo : public QDialog
{
    Q_OBJECT

public:
    explicit SyncUpdateInfo(QWidget* parent = nullptr);

    vuskSheet* vuskSheet1;

    // Lists the lines (ended by LF), one row each, in a new window shown modally over owner; nothing
    // when there are none.
    static void ShowLines(QWidget* owner, const QString& lines);

protected:
    void resizeEvent(QResizeEvent* event) override;
};

// The rows of a list of an update show their whole text as a tooltip: a long file name and its reason are
// never only cut at the list's edge.
void ShowRowTextAsToolTip(vuskSheet* sheet);
// The status text of a program update: its colour (red or black) and weight.
void SetUpdateStatusLook(QLabel* label, bool red, bool bold);
// The status text shows text, bold.
void ShowUpdateStatus(QLabel* label, const QString& text);
