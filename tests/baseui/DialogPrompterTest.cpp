/*
 * Drives DialogPrompter through real modal dialogs. A ModalScript is armed with a handler for the
 * expected dialog type before the blocking call; the handler looks at the dialog and answers it
 * while message(), input() or chooseFile() still waits, and the call's result is compared
 * afterwards. What a handler sees leaves it through captured locals. The script's count of 1 shows
 * that a single dialog was met. The last test changes program-wide settings, Qt's language and the
 * main window, and puts them back at its end.
 */
#include "base/ui/DialogPrompter.h"
#include "base/ui/QtTranslations.h"
#include "base/ui/VerbatimMessageBox.h"
#include "support/ModalScript.h"
#include "support/Screenshot.h"
#include "support/TempDir.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QScopeGuard>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

using Answer = Prompter::Answer;
using Buttons = Prompter::Buttons;

namespace {

// Types the name as a user does (selectFile() of a name is not kept while the dialog still reads its folder)
// and accepts it; a dialog still reading its folder may refuse the first accept, so it is asked again.
void acceptFileName(QFileDialog* dialog, const QString& name)
{
    // This is the object name of the line edit inside Qt's own file dialog. A native dialog has no
    // such child, so the helper works only while the prompter shows Qt's dialog.
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(edit, nullptr);
    // qWaitFor() runs the event loop between the tries, which gives the dialog the time to finish
    // reading its folder. The name is set again on each try, since it may have been lost in the
    // meantime.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        edit->setText(name);
        // QFileDialog declares accept() protected, so it is called through QDialog, where it is
        // public; being virtual, it still runs the file dialog's own checks.
        static_cast<QDialog*>(dialog)->accept();
        return !dialog->isVisible();
    }));
}

} // namespace

TEST(DialogPrompter, MessageBoxShowsTextTitleAndButtonsAndReturnsTheClickedOne)
{
    DialogPrompter prompter;
    QString seenText, seenTitle;
    QStringList seenButtons;
    // Starts with an answer that a box with Yes and No cannot give, so the No expected below has
    // to come from the call.
    Answer answer = Answer::Ok;
    {
        ModalScript script;
        // The handler captures by reference, which holds because message() returns only after the
        // box is answered, within the lifetime of these locals.
        script.then<QMessageBox>([&](QMessageBox* box) {
            seenText = box->text();
            seenTitle = box->windowTitle();
            for (QAbstractButton* b : box->buttons())
                seenButtons.append(QString::number(box->standardButton(b)));
            // The click ends the box's modal loop; without it message() would go on waiting.
            box->button(QMessageBox::No)->click();
        });
        answer = prompter.message({QStringLiteral("Wirklich löschen?"),
                                   QStringLiteral("Brannock"),
                                   Buttons::YesNo,
                                   Prompter::Icon::Question,
                                   0});
        EXPECT_EQ(script.answered(), 1);
    }
    EXPECT_EQ(answer, Answer::No);
    EXPECT_EQ(seenText, QStringLiteral("Wirklich löschen?"));
    EXPECT_EQ(seenTitle, QStringLiteral("Brannock"));
    EXPECT_EQ(seenButtons.size(), 2);
}

TEST(DialogPrompter, EnterPressesTheDefaultButtonAndEscapeGivesTheCancelAnswer)
{
    struct Case
    {
        Buttons buttons;
        // Counts from 1 in the order of the buttons: 2 in YesNoCancel is No, so Return there
        // answers No.
        int defaultButton;
        Qt::Key key;
        Answer answer;
    };
    // The Escape rows show that this key does not follow the default button. YesNo with default 1
    // answers No and not Yes; AbortRetryIgnore with default 2 answers Abort and not Retry. Neither
    // set has a Cancel button.
    const Case cases[] = {
        {Buttons::YesNo, 1, Qt::Key_Return, Answer::Yes},
        {Buttons::YesNoCancel, 2, Qt::Key_Return, Answer::No},
        {Buttons::YesNo, 1, Qt::Key_Escape, Answer::No},
        {Buttons::AbortRetryIgnore, 2, Qt::Key_Escape, Answer::Abort},
    };
    DialogPrompter prompter;
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.buttons));
        ModalScript script;
        script.then<QMessageBox>([&c](QMessageBox* box) { QTest::keyClick(box, c.key); });
        EXPECT_EQ(prompter.message({QStringLiteral("x"), QString(), c.buttons, Prompter::Icon::None, c.defaultButton}),
                  c.answer);
        EXPECT_EQ(script.answered(), 1);
    }
    // The same with a text shown whole in its field (a command asked about).
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.buttons));
        ModalScript script;
        // A message with a verbatim text comes up as a VerbatimMessageBox, so the script waits for
        // that type. The keys must give the same answers as in the plain box, although this box
        // also holds a text field that could take them.
        script.then<VerbatimMessageBox>([&c](VerbatimMessageBox* box) { QTest::keyClick(box, c.key); });
        Prompter::Message message{QStringLiteral("x"), QString(), c.buttons, Prompter::Icon::None, c.defaultButton};
        message.verbatim = QStringLiteral("/bin/true");
        EXPECT_EQ(prompter.message(message), c.answer);
        EXPECT_EQ(script.answered(), 1);
    }
}

TEST(DialogPrompter, InputBoxProposesTheTextAndCancelGivesNothing)
{
    DialogPrompter prompter;
    QString proposed;
    {
        ModalScript script;
        script.then<QInputDialog>([&](QInputDialog* dialog) {
            auto* edit = dialog->findChild<QLineEdit*>();
            ASSERT_NE(edit, nullptr);
            // The proposal has to be read before the next line overwrites it; it is compared once
            // the dialog is gone.
            proposed = edit->text();
            edit->setText(QStringLiteral("neu"));
            QTest::keyClick(dialog, Qt::Key_Return);
        });
        // The third value is the proposal. The result must be the edited text "neu" and not the
        // "alt" that the field started with.
        EXPECT_EQ(prompter.input({QStringLiteral("Bezeichnung"), QStringLiteral("T"), QStringLiteral("alt")}),
                  std::optional<QString>(QStringLiteral("neu")));
        EXPECT_EQ(script.answered(), 1);
    }
    EXPECT_EQ(proposed, QStringLiteral("alt"));
    {
        ModalScript script;
        script.then<QInputDialog>([](QInputDialog* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
        // Cancelling gives no value at all, which a caller can tell from a text that was accepted
        // empty.
        EXPECT_EQ(prompter.input({QStringLiteral("Bezeichnung"), QString(), QString()}), std::nullopt);
        EXPECT_EQ(script.answered(), 1);
    }
}

TEST(DialogPrompter, FilterPairsBecomeQtNameFilters)
{
    // Qt separates the patterns of one filter by blanks, so "*.bmp;*.jpg" becomes "(*.bmp *.jpg)".
    // "*.*" becomes "*", because as a wildcard it would ask for a dot in the name and leave out
    // files without an extension. The order of the pairs is kept.
    EXPECT_EQ(DialogPrompter::nameFilters({{QStringLiteral("Word-Dateien"), QStringLiteral("*.doc")},
                                           {QStringLiteral("Bilder"), QStringLiteral("*.bmp;*.jpg")},
                                           {QStringLiteral("Alle Dateien"), QStringLiteral("*.*")}}),
              QStringList({QStringLiteral("Word-Dateien (*.doc)"),
                           QStringLiteral("Bilder (*.bmp *.jpg)"),
                           QStringLiteral("Alle Dateien (*)")}));
}

TEST(DialogPrompter, FileDialogGivesTheFullPathAndAppendsTheDefaultExtension)
{
    TempDir dir;
    // The first choice leaves the mode at its default and picks this file, so it has to exist
    // before the dialog opens.
    dir.write(QStringLiteral("a.sync"), "x");
    DialogPrompter prompter;
    Prompter::FileChoice choice;
    choice.folder = dir.path();
    choice.filter = {{QStringLiteral("Sync"), QStringLiteral("*.sync")}};

    {
        ModalScript script;
        script.then<QFileDialog>([](QFileDialog* dialog) { acceptFileName(dialog, QStringLiteral("a.sync")); });
        // Only the bare name was typed; the folder in the result comes from the dialog.
        EXPECT_EQ(prompter.chooseFile(choice), dir.file(QStringLiteral("a.sync")));
        EXPECT_EQ(script.answered(), 1);
    }

    choice.mode = Prompter::FileMode::Save;
    choice.defaultExtension = QStringLiteral("sync");
    {
        ModalScript script;
        // The typed name has no extension, so the default one is added: "neu" comes back as
        // "neu.sync". No such file exists, which saving allows.
        script.then<QFileDialog>([](QFileDialog* dialog) { acceptFileName(dialog, QStringLiteral("neu")); });
        EXPECT_EQ(prompter.chooseFile(choice), dir.file(QStringLiteral("neu.sync")));
        EXPECT_EQ(script.answered(), 1);
    }

    {
        ModalScript script;
        script.then<QFileDialog>([](QFileDialog* dialog) { dialog->reject(); });
        // A cancelled file dialog is reported as an empty string, unlike input(), which gives no
        // value.
        EXPECT_EQ(prompter.chooseFile(choice), QString());
        EXPECT_EQ(script.answered(), 1);
    }
}

// While the user works in another program a question stands over the window it belongs to: the window of the
// widget that asks, else the program's main window, never an unrelated second window; the active window
// comes first. One box each time.
TEST(DialogPrompter, AQuestionStandsOverTheWindowItBelongsTo)
{
    // The boxes speak German as in the programs (for the picture); the other tests keep Qt's English.
    ASSERT_TRUE(InstallQtTranslations());
    // Goes back to English on each way out of the test from here on, also when an assertion below
    // returns early.
    const auto english = qScopeGuard([] { InstallQtTranslations(QStringLiteral("English")); });
    QWidget first;
    QWidget second;
    first.setWindowTitle(QStringLiteral("Sync"));
    second.setWindowTitle(QStringLiteral("Protokoll"));
    auto* inFirst = new QLineEdit(&first);
    auto* inSecond = new QLineEdit(&second);
    // The windows must really be on the screen before one of them can be made the active one.
    for (QWidget* window : {&first, &second}) {
        window->resize(420, 260);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    struct Case
    {
        const char* what;
        QWidget* main;
        QWidget* active;
        // The object handed over as the message's owner. It is a field inside a window, and the
        // box is expected over that window, not over the field.
        QObject* asking;
        QWidget* owner;
    };
    // The order of choice is active window, asking widget's window, main window. In the row "the
    // active window" the main window is first and the field asking lies in first, yet second is
    // active and so gets the box.
    const Case cases[] = {
        {"the main window", &first, nullptr, nullptr, &first},
        {"the other main window", &second, nullptr, nullptr, &second},
        {"the asking widget's window", &first, nullptr, inSecond, &second},
        {"the other asking widget's window", &second, nullptr, inFirst, &first},
        {"the active window", &first, &second, inFirst, &second},
        {"the main window when it asks itself", &second, nullptr, inSecond, &second},
    };
    DialogPrompter prompter;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DialogPrompter::setMainWindow(c.main);
        QWidget* owner = nullptr;
        ModalScript script;
        script.then<QMessageBox>([&](QMessageBox* box) {
            owner = box->parentWidget();
            if (c.asking == inSecond && !c.active)
                SaveScreenshot(box, QStringLiteral("question-over-the-asking-window"));
            box->button(QMessageBox::Yes)->click();
        });
        // The window system's late word on the last box's window is heard first, then nobody is active.
        QTest::qWait(20);
        // A null entry leaves the program without an active window, so message() has to fall back
        // on the asking widget or the main window.
        QApplication::setActiveWindow(c.active);
        Prompter::Message message{QStringLiteral("Datei ersetzen?"), QString(), Buttons::YesNo};
        message.owner = c.asking;
        EXPECT_EQ(prompter.message(message), Answer::Yes);
        EXPECT_EQ(script.opened(), 1);
        EXPECT_EQ(owner, c.owner);
    }

    // An input box the same way.
    DialogPrompter::setMainWindow(&first);
    // Stays null if no dialog comes up, and then the comparison with second fails.
    QWidget* owner = nullptr;
    {
        ModalScript script;
        script.then<QInputDialog>([&](QInputDialog* dialog) {
            owner = dialog->parentWidget();
            dialog->reject();
        });
        QTest::qWait(20);
        QApplication::setActiveWindow(nullptr);
        // The field asking lies in second while first is the main window, so the dialog's parent
        // shows which of the two counts more.
        EXPECT_EQ(prompter.input({QStringLiteral("Bezeichnung"), QString(), QString(), inSecond}), std::nullopt);
        EXPECT_EQ(script.opened(), 1);
    }
    EXPECT_EQ(owner, &second);
    // The main window is kept statically and would outlast the local windows of this test, so it
    // is cleared before they are destroyed.
    DialogPrompter::setMainWindow(nullptr);
}
