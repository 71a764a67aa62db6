#pragma once

#include <QFont>
#include <QString>

class QDialog;
class QWidget;
class vuskButton;

// What the forms of the configuration dialogs share.
namespace Forms {

// A designed German caption, replaced by its numbered text (and the suffix, such as ":" or "!") while
// another language is loaded. Captions the code sets later use StdRes::GetText directly.
QString Text(const QString& german, qint16 number, const QString& suffix = QString());

// A fixed dialog border with a title and a close box (closing is cancelling) but no minimise or maximise
// box; the size follows the layout. Without an owner the dialog is a top-level window centred on the screen.
void FixedDialog(QDialog* form);

// The widget with its font made bold.
template <class Widget>
Widget* Bold(Widget* widget)
{
    QFont font = widget->font();
    font.setBold(true);
    widget->setFont(font);
    return widget;
}

// A button of a form with its caption and picture, in the size the forms use.
vuskButton* Button(const QString& caption, const QString& icon, QWidget* parent = nullptr);

// Creates the folder with its missing parents for a dialog that must open it; gives back the deepest level
// that existed before ("" when none did).
QString MakeFolders(const QString& folder);
// Removes again the levels of folder below existed (what MakeFolders made) while they are empty.
void RemoveMadeFolders(const QString& folder, const QString& existed);

} // namespace Forms
