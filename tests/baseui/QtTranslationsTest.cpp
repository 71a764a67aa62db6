#include "base/ui/QtTranslations.h"

#include <QDialogButtonBox>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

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
    ASSERT_TRUE(InstallQtTranslations());
    EXPECT_FALSE(InstallQtTranslations(QStringLiteral("klingonisch")));
    EXPECT_EQ(buttonText(QDialogButtonBox::Cancel), QStringLiteral("Cancel"));
}
