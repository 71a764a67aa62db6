/*
 * Checks that InstallQtTranslations() switches the texts Qt itself supplies, on standard buttons
 * and in its file and message dialogs, between German and English. The language holds for the
 * whole program, so the fixture returns to English after each test. Buttons and dialogs are built
 * after the switch and then asked for their texts.
 */
#include "base/ui/QtTranslations.h"
#include "support/Screenshot.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// Builds a new box on each call, so the text is in the language installed at that moment. The
// ampersand that marks the shortcut key is taken out, so "&Yes" compares as "Yes".
QString buttonText(QDialogButtonBox::StandardButton which)
{
    QDialogButtonBox box(which);
    return box.button(which)->text().remove(QLatin1Char('&'));
}

// Every other test of the program sees Qt's own texts as they were.
struct QtTranslations : ::testing::Test
{
    void TearDown() override { InstallQtTranslations(QStringLiteral("English")); }
};

} // namespace

TEST_F(QtTranslations, StandardButtonsSpeakTheProgramsLanguage)
{
    const struct
    {
        QDialogButtonBox::StandardButton button;
        const char* german;
        const char* english;
    } cases[] = {
        {QDialogButtonBox::Cancel, "Abbrechen", "Cancel"},
        {QDialogButtonBox::Yes, "Ja", "Yes"},
        {QDialogButtonBox::No, "Nein", "No"},
        {QDialogButtonBox::Retry, "Wiederholen", "Retry"},
        {QDialogButtonBox::Ignore, "Ignorieren", "Ignore"},
        {QDialogButtonBox::Save, "Speichern", "Save"},
    };
    // An empty language name stands for German too, the same as the two spelled names.
    for (const QString& german : {QString(), QStringLiteral("deutsch"), QStringLiteral("de")}) {
        ASSERT_TRUE(InstallQtTranslations(german)) << german.toStdString();
        for (const auto& c : cases)
            EXPECT_EQ(buttonText(c.button), QString::fromUtf8(c.german)) << german.toStdString();
    }
    // a language change takes the German texts away again
    ASSERT_TRUE(InstallQtTranslations(QStringLiteral("English")));
    for (const auto& c : cases)
        EXPECT_EQ(buttonText(c.button), QString::fromUtf8(c.english));
}

TEST_F(QtTranslations, LanguageWithoutFileKeepsEnglishAndSaysSo)
{
    // German goes in first, so the English "Cancel" at the end shows that the failed call took the
    // earlier translation away and did not just leave it standing.
    ASSERT_TRUE(InstallQtTranslations());
    EXPECT_FALSE(InstallQtTranslations(QStringLiteral("klingonisch")));
    EXPECT_EQ(buttonText(QDialogButtonBox::Cancel), QStringLiteral("Cancel"));
}

TEST_F(QtTranslations, TheStandardDialogsSpeakGerman)
{
    ASSERT_TRUE(InstallQtTranslations(QStringLiteral("deutsch")));

    QFileDialog save(nullptr, QStringLiteral("Speichern unter"));
    // A dialog of the platform would not have the labels looked up below, nor take its texts from
    // Qt's translations.
    save.setOption(QFileDialog::DontUseNativeDialog);
    save.setAcceptMode(QFileDialog::AcceptSave);
    save.resize(640, 400);
    save.show();
    // A label that is not found gives an empty text, so the comparison fails instead of a null
    // pointer being followed.
    const auto label = [&](const char* name) {
        auto* found = save.findChild<QLabel*>(QLatin1String(name));
        return found ? found->text().remove(QLatin1Char('&')) : QString();
    };
    EXPECT_EQ(label("lookInLabel"), QStringLiteral("Suchen in:"));
    EXPECT_EQ(label("fileNameLabel"), QStringLiteral("Dateiname:"));
    SaveScreenshot(&save, QStringLiteral("qt-save-as-german"));

    QMessageBox question(QMessageBox::Question,
                         QStringLiteral("Tandrel"),
                         QStringLiteral("Datei löschen?"),
                         QMessageBox::Yes | QMessageBox::No);
    // show() returns at once, where exec() would wait for an answer.
    question.show();
    EXPECT_EQ(question.button(QMessageBox::Yes)->text().remove(QLatin1Char('&')), QStringLiteral("Ja"));
    EXPECT_EQ(question.button(QMessageBox::No)->text().remove(QLatin1Char('&')), QStringLiteral("Nein"));
    SaveScreenshot(&question, QStringLiteral("qt-question-german"));
}
