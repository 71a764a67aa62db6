#pragma once

#include <QDialog>
#include <QList>
#include <QString>

class QFrame;
class QLabel;
class vuskButton;
class vuskSheet;

// A modal dialog of pages chosen from a list on its left: the list, a grey header with the page's name,
// one visible page at a time, and "Abbrechen" and "Ok" at the bottom right (120 twips from the edges).
// The buttons set Tag ("*" Ok, "" Abbrechen) and hide the dialog; it has no close box. The arrow keys,
// Home and End move through the list.
class PagedDialog : public QDialog
{
    Q_OBJECT

public:
    PagedDialog(QWidget* owner, const QString& caption);

    QString Tag;
    vuskSheet* vuskSheet1;   // the page list
    QLabel* LabelKopf;       // the header
    vuskButton* vuskButton2; // Abbrechen
    vuskButton* vuskButton1; // Ok

    // The visible page (from 1), 0 when none.
    int currentPage() const;
    // Selects the page's row and shows the page.
    void showPage(int page);

    void reject() override;

protected:
    // A new page with its row text.
    QFrame* addPage(const QString& name);
    // After the pages were added: captions of the buttons, row 1 selected.
    void finishPages();
    // Places the controls of the pages, which are panelWidth x panelHeight pixels.
    virtual void layoutPages(int panelWidth, int panelHeight) = 0;

    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void pageChosen();
    void answer(const QString& tag);

    QList<QFrame*> m_pages;
};

// Small helpers of the dialogs' pages.
namespace DialogParts {
// A label at the top left, wrapped onto several lines when wrap.
QLabel* Label(const QString& text, QWidget* parent, bool wrap = false);
// Makes the widget's font bold.
void Bold(QWidget* widget);
// Grey text.
void Grey(QWidget* widget);
// A button with a caption and an optional picture of the icon set.
vuskButton* Button(const QString& caption, const QString& icon, QWidget* parent);
} // namespace DialogParts
