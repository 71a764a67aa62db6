/*
 * Puts a program's questions on the screen as modal Qt dialogs and turns what the user did into an
 * answer. Each question gets its parent from OwnerWindow and keeps a Waiting object alive while
 * its dialog runs. A message with verbatim text goes to VerbatimMessageBox, any other to
 * QMessageBox, and both take their buttons from ButtonOf. A dismissed dialog yields the cancel
 * answer, no value or an empty string. The main window is the only state kept between calls.
 */
#include "base/ui/DialogPrompter.h"

#include "base/ui/VerbatimMessageBox.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <algorithm>

namespace {

// A QPointer becomes null by itself when the window is deleted, so OwnerWindow never tests a
// dangling pointer.
QPointer<QWidget> mainWindow;

QString titleOrProgramName(const QString& title)
{
    return title.isEmpty() ? QCoreApplication::applicationName() : title;
}

QMessageBox::StandardButton standardButton(Prompter::Answer answer)
{
    // The cast works because Qt gives the standard buttons of QMessageBox and QDialogButtonBox the
    // same values.
    return QMessageBox::StandardButton(VerbatimMessageBox::ButtonOf(answer));
}

QMessageBox::Icon messageIcon(Prompter::Icon icon)
{
    switch (icon) {
    case Prompter::Icon::None:
        return QMessageBox::NoIcon;
    case Prompter::Icon::Critical:
        return QMessageBox::Critical;
    case Prompter::Icon::Question:
        return QMessageBox::Question;
    case Prompter::Icon::Exclamation:
        return QMessageBox::Warning;
    case Prompter::Icon::Information:
        return QMessageBox::Information;
    }
    return QMessageBox::NoIcon;
}

} // namespace

QWidget* DialogPrompter::OwnerWindow(QObject* asking)
{
    // The order of these steps is the order of preference. Qt reports no active window while
    // another program has the focus, which is when the later steps matter. Each step demands a
    // visible window, as a dialog over a hidden one would have nothing to stand on.
    if (QWidget* active = QApplication::activeWindow(); active && active->isVisible())
        return active;
    // The asking object may be a control deep inside a form; window() climbs to the top-level
    // window around it. An object that is no widget, or none at all, fails the cast and the search
    // goes on.
    if (auto* widget = qobject_cast<QWidget*>(asking); widget && widget->window()->isVisible())
        return widget->window();
    // An open modal dialog stands over its window: a question under it would be hidden.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible())
        return modal;
    if (mainWindow && mainWindow->isVisible())
        return mainWindow;
    // The list has no order: with several windows any of them, but never a dialog, which may be closing.
    const QWidgetList tops = QApplication::topLevelWidgets();
    const auto visible = std::find_if(tops.cbegin(), tops.cend(), [](const QWidget* top) {
        // The whole window type is compared: dialogs, popups and tool tips contain the Qt::Window
        // bit as well, but are not equal to it.
        return top->isVisible() && top->windowType() == Qt::Window;
    });
    // With no window to stand over, the dialog is opened without a parent.
    return visible == tops.cend() ? nullptr : *visible;
}

void DialogPrompter::setMainWindow(QWidget* window)
{
    mainWindow = window;
}

Prompter::Answer DialogPrompter::message(const Message& message)
{
    if (!message.verbatim.isEmpty()) {
        VerbatimMessageBox box(message, OwnerWindow(message.owner));
        const Waiting waiting;
        box.exec();
        return box.answer();
    }
    QMessageBox box(messageIcon(message.icon),
                    titleOrProgramName(message.title),
                    message.text,
                    QMessageBox::NoButton,
                    OwnerWindow(message.owner));
    // Names from outside (a folder, a file) stand in many texts: none is read as markup.
    box.setTextFormat(Qt::PlainText);
    const QList<Answer> answers = answersOf(message.buttons);
    for (Answer answer : answers)
        box.addButton(standardButton(answer));
    // defaultButton counts from 1. With three answers, 2 selects index 1, while 0 or 4 falls back
    // to the first answer.
    const int defaultIndex =
        message.defaultButton >= 1 && message.defaultButton <= answers.size() ? message.defaultButton - 1 : 0;
    box.setDefaultButton(standardButton(answers.at(defaultIndex)));
    // Escape and the window's close box give the cancel answer.
    const Answer cancel = cancelAnswerOf(message.buttons);
    // button() finds only buttons already added, so this has to follow the loop above.
    box.setEscapeButton(box.button(standardButton(cancel)));
    {
        // The block ends the Waiting object as soon as the box closes, before the answer is worked
        // out.
        const Waiting waiting;
        box.exec();
    }
    // The box hands back a button, not an answer, so the clicked one is compared with the button
    // of each answer offered. If none matches, the cancel answer stands.
    QAbstractButton* clicked = box.clickedButton();
    for (Answer answer : answers) {
        if (clicked && clicked == box.button(standardButton(answer)))
            return answer;
    }
    return cancel;
}

std::optional<QString> DialogPrompter::input(const Input& input)
{
    bool ok = false;
    const Waiting waiting;
    const QString text = QInputDialog::getText(OwnerWindow(input.owner),
                                               titleOrProgramName(input.title),
                                               input.prompt,
                                               QLineEdit::Normal,
                                               input.proposal,
                                               &ok);
    // Cancelling is kept apart from confirming an empty field: the first gives no value, the
    // second an empty string.
    if (!ok)
        return std::nullopt;
    return text;
}

QStringList DialogPrompter::nameFilters(const QList<QPair<QString, QString>>& filter)
{
    QStringList result;
    for (const auto& [description, patterns] : filter) {
        // Empty parts are skipped, so a trailing semicolon adds no empty pattern. "Text" with
        // "*.txt;*.*" becomes "Text (*.txt *)".
        QStringList list = patterns.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        // "*.*" means every file, also one without a dot in its name.
        for (QString& pattern : list) {
            if (pattern == QLatin1String("*.*"))
                pattern = QStringLiteral("*");
        }
        result.append(description + QLatin1String(" (") + list.join(QLatin1Char(' ')) + QLatin1Char(')'));
    }
    return result;
}

QString DialogPrompter::chooseFile(const FileChoice& choice)
{
    QFileDialog dialog(OwnerWindow(choice.owner), choice.title, choice.folder);
    // Opening accepts only a file that exists; saving also accepts a new name. Qt asks before
    // overwriting unless the mode switches that question off.
    if (choice.mode == FileMode::Open) {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        if (choice.mode == FileMode::SaveWithoutOverwriteQuestion)
            dialog.setOption(QFileDialog::DontConfirmOverwrite);
    }
    const QStringList filters = nameFilters(choice.filter);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        dialog.selectNameFilter(filters.first());
    }
    // The suffix is added to a name typed without one.
    if (!choice.defaultExtension.isEmpty())
        dialog.setDefaultSuffix(choice.defaultExtension);
    if (!choice.file.isEmpty())
        dialog.selectFile(choice.file);
    const Waiting waiting;
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}
