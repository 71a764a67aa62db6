/*
 * Builds a QDBusError for each of five kinds of failure and checks that ReasonOf, given the name
 * of the service called, answers with the exact German sentence.
 */
#include "platform/SessionControl.h"

#include <QDBusError>
#include <gtest/gtest.h>

// The user reads why the session could not be ended in German, never the service's English text.
TEST(SessionControl, ReasonsAreGerman)
{
    const QString login = QStringLiteral("org.freedesktop.login1");
    const struct
    {
        QDBusError::ErrorType type;
        const char* reason;
    } cases[] = {
        {QDBusError::AccessDenied, "Das System erlaubt es nicht (keine Berechtigung)."},
        {QDBusError::Disconnected, "Keine Verbindung zum Nachrichtenbus des Systems (D-Bus)."},
        {QDBusError::ServiceUnknown, "Der Dienst org.freedesktop.login1 läuft nicht."},
        {QDBusError::NoReply, "Der Dienst org.freedesktop.login1 antwortet nicht."},
        {QDBusError::Failed, "Der Dienst org.freedesktop.login1 hat abgelehnt (org.freedesktop.DBus.Error.Failed)."},
    };
    for (const auto& c : cases) {
        // The English message is the same for every kind, so passing it on would fail the exact
        // comparison below, and only the kind can select the sentence.
        const QDBusError error(c.type, QStringLiteral("Not connected to D-Bus server"));
        EXPECT_EQ(SessionControl::ReasonOf(error, login), QString::fromUtf8(c.reason)) << c.reason;
    }
}
