#include "base/ui/DialogPrompter.h"
#include "support/ModalDriver.h"
#include "support/TempDir.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

using Answer = Prompter::Answer;
using Buttons = Prompter::Buttons;

namespace {

// Typed as a user does: selectFile() of a name is not kept while the dialog still reads its folder.
void typeFileName(QFileDialog* dialog, const QString& name)
{
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(edit, nullptr);
    edit->setText(name);
}

} // namespace

TEST(DialogPrompter, MessageBoxShowsTextTitleAndButtonsAndReturnsTheClickedOne)
{
    DialogPrompter prompter;
    QString seenText, seenTitle;
    QStringList seenButtons;
    Answer answer = Answer::Ok;
    {
        ModalDriver driver([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            seenText = box->text();
            seenTitle = box->windowTitle();
            for (QAbstractButton* b : box->buttons())
                seenButtons.append(QString::number(box->standardButton(b)));
            box->button(QMessageBox::No)->click();
        });
        answer = prompter.message({QStringLiteral("Wirklich löschen?"),
                                   QStringLiteral("Brannock"),
                                   Buttons::YesNo,
                                   Prompter::Icon::Question,
                                   0});
    }
    EXPECT_EQ(answer, Answer::No);
    EXPECT_EQ(seenText, QStringLiteral("Wirklich löschen?"));
    EXPECT_EQ(seenTitle, QStringLiteral("Brannock"));
    EXPECT_EQ(seenButtons.size(), 2);
}

TEST(DialogPrompter, EnterPressesTheDefaultButtonAndEscapeGivesTheCancelAnswer)
{
    DialogPrompter prompter;
    {
        ModalDriver driver([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Return); });
        EXPECT_EQ(prompter.message({QStringLiteral("x"), QString(), Buttons::YesNoCancel, Prompter::Icon::None, 2}),
                  Answer::No);
    }
    {
        ModalDriver driver([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
        EXPECT_EQ(prompter.message({QStringLiteral("x"), QString(), Buttons::YesNo, Prompter::Icon::None, 1}),
                  Answer::No);
    }
    {
        ModalDriver driver([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
        EXPECT_EQ(
            prompter.message({QStringLiteral("x"), QString(), Buttons::AbortRetryIgnore, Prompter::Icon::None, 2}),
            Answer::Abort);
    }
}

TEST(DialogPrompter, InputBoxProposesTheTextAndCancelGivesNothing)
{
    DialogPrompter prompter;
    QString proposed;
    {
        ModalDriver driver([&](QWidget* modal) {
            auto* edit = modal->findChild<QLineEdit*>();
            ASSERT_NE(edit, nullptr);
            proposed = edit->text();
            edit->setText(QStringLiteral("neu"));
            QTest::keyClick(modal, Qt::Key_Return);
        });
        EXPECT_EQ(prompter.input({QStringLiteral("Bezeichnung"), QStringLiteral("T"), QStringLiteral("alt")}),
                  std::optional<QString>(QStringLiteral("neu")));
    }
    EXPECT_EQ(proposed, QStringLiteral("alt"));
    {
        ModalDriver driver([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
        EXPECT_EQ(prompter.input({QStringLiteral("Bezeichnung"), QString(), QString()}), std::nullopt);
    }
}

TEST(DialogPrompter, FilterPairsBecomeQtNameFilters)
{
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
    dir.write(QStringLiteral("a.sync"), "x");
    DialogPrompter prompter;
    Prompter::FileChoice choice;
    choice.folder = dir.path();
    choice.filter = {{QStringLiteral("Sync"), QStringLiteral("*.sync")}};

    {
        ModalDriver driver([](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            typeFileName(dialog, QStringLiteral("a.sync"));
            static_cast<QDialog*>(dialog)->accept();
        });
        EXPECT_EQ(prompter.chooseFile(choice), dir.file(QStringLiteral("a.sync")));
    }

    choice.mode = Prompter::FileMode::Save;
    choice.defaultExtension = QStringLiteral("sync");
    {
        ModalDriver driver([](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            typeFileName(dialog, QStringLiteral("neu"));
            static_cast<QDialog*>(dialog)->accept();
        });
        EXPECT_EQ(prompter.chooseFile(choice), dir.file(QStringLiteral("neu.sync")));
    }

    {
        ModalDriver driver([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
        EXPECT_EQ(prompter.chooseFile(choice), QString());
    }
}
