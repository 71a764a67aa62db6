#include "base/VisibleText.h"

#include <gtest/gtest.h>

// What a message quotes of a user's text: as it is where the eye sees all of it; otherwise in quotes, with
// what plays or hides written out and the blanks at its ends named.
TEST(VisibleText, WhatTheEyeMissesIsNamed)
{
    struct Case
    {
        const char* name;
        QString text;
        QString shown;
    };
    const Case cases[] = {
        {"plain", QStringLiteral("pellvar"), QStringLiteral("pellvar")},
        {"umlauts and inner blanks", QStringLiteral("Büro Köln"), QStringLiteral("Büro Köln")},
        {"a blank at the end", QStringLiteral("pellvar "), QStringLiteral("„pellvar “ (ein Leerzeichen am Ende)")},
        {"blanks at the start", QStringLiteral("  Path"), QStringLiteral("„  Path“ (2 Leerzeichen am Anfang)")},
        {"a tab at the start", QStringLiteral("\tPath"), QStringLiteral("„\\u{0009}Path“ (ein Tabulator am Anfang)")},
        {"both ends",
         QStringLiteral("\t\t x "),
         QStringLiteral("„\\u{0009}×2 x “ (2 Tabulatoren und ein Leerzeichen am Anfang, ein Leerzeichen am Ende)")},
        {"only blanks", QStringLiteral("   "), QStringLiteral("„   “ (nur 3 Leerzeichen)")},
        {"an escape sequence and a bell",
         QStringLiteral("pell\x1b]0;x\avar"),
         QStringLiteral("„pell\\u{001B}]0;x\\u{0007}var“")},
        {"a line break", QStringLiteral("a\r\nb"), QStringLiteral("„a\\u{000D}\\u{000A}b“")},
        {"a direction override",
         QStringLiteral("txt.") + QChar(0x202E) + QStringLiteral("exe"),
         QStringLiteral("„txt.\\u{202E}exe“")},
        {"a no-break space",
         QStringLiteral("a") + QChar(0x00A0) + QStringLiteral("b"),
         QStringLiteral("„a\\u{00A0}b“")},
        {"empty", QString(), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VisibleText::Shown(c.text), c.shown) << c.name;
}

// A long text is cut where it is shown and says how long it is; what hides at its end is still named.
TEST(VisibleText, ALongTextIsCutAndCounted)
{
    const QString longText = QString(1024 * 1024, u'x') + QLatin1Char(' ');
    EXPECT_EQ(VisibleText::Shown(longText, 5),
              QStringLiteral("„xxxxx…“ (ein Leerzeichen am Ende) (1.048.577 Zeichen)"));
    EXPECT_EQ(VisibleText::Shown(QString(50000, u'a'), 3), QStringLiteral("aaa… (50.000 Zeichen)"));
    EXPECT_EQ(VisibleText::Shown(QString(10, QChar(0x1b)), 4), QStringLiteral("„\\u{001B}×4…“ (10 Zeichen)"));
    // A pair of surrogates is never cut in two.
    const QString emoji = QString::fromUcs4(U"\U0001F600", 1);
    EXPECT_EQ(VisibleText::Shown(QStringLiteral("ab") + emoji + QStringLiteral("cd"), 3),
              QStringLiteral("ab… (6 Zeichen)"));
}
