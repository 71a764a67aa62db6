// The update control: its sources, the check and the update on Go, the silent run, and its two events.
#include "UpdateFixture.h"

#include "base/StdLog.h"
#include "controls/sheet/vuskSheet.h"
#include "controls/vuskButton.h"
#include "core/SyncEngine.h"
#include "services/SyncUpdateInfo.h"
#include "services/UpdateControl.h"
#include "support/ModalScript.h"
#include "support/Screenshot.h"

#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

QStringList sources(const UpdateControl& control)
{
    QStringList items;
    for (int i = 0; i < control.Combo1->count(); ++i)
        items << control.Combo1->itemText(i);
    return items;
}

TEST(UpdateControlSources, UrlGivesTheChoices)
{
    struct Row
    {
        const char* url;
        QStringList items;
    };
    const Row rows[] = {
        {"?", {"?"}},
        {"http://a/update/;http://b/update/", {"http://a/update/", "http://b/update/"}},
        {"a;;b", {"a", "", "b"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.url);
        UpdateControl control;
        control.setUrl(QString::fromLatin1(row.url));
        EXPECT_EQ(sources(control), row.items);
        EXPECT_EQ(control.Combo1->currentIndex(), 0);
        EXPECT_EQ(control.vuskButton_Go->caption(), QStringLiteral("Aktualisierung prüfen"));
        EXPECT_EQ(control.Run().RunState, UpdateRun::Ready);
    }

    // Saved properties: "Url" with the default "?".
    UpdateControl control;
    control.ReadProperties({});
    EXPECT_EQ(control.url(), QStringLiteral("?"));
    QVariantMap bag;
    control.WriteProperties(bag);
    EXPECT_FALSE(bag.contains(QStringLiteral("Url")));
    control.ReadProperties({{QStringLiteral("Url"), QStringLiteral("x;y")}});
    control.WriteProperties(bag);
    EXPECT_EQ(bag.value(QStringLiteral("Url")).toString(), QStringLiteral("x;y"));
}

class UpdateControlRuns : public UpdateFixture
{
protected:
    std::unique_ptr<UpdateControl> make(const QString& url)
    {
        auto control = std::make_unique<UpdateControl>();
        control->setUrl(url);
        control->Run().Variables = QStringLiteral("App=") + inst;
        control->Run().ConfigurationFile = root.file(QStringLiteral("inst.sync"));
        control->show();
        return control;
    }
};

TEST_F(UpdateControlRuns, GoChecksThenUpdates)
{
    oneFileToUpdate();
    const QString mainLog = root.file(QStringLiteral("main.log"));
    StdLog::OpenLog(mainLog, 1);
    auto control = make(source + QStringLiteral(";http://127.0.0.1:9/anders/"));
    // A save phase of an earlier run disabled Cancel; the next run offers it again.
    control->Run().NoCancel();
    SaveScreenshot(control.get(), QStringLiteral("update/control"));

    bool cancelOffered = false;
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        cancelOffered = cancelOffered || (control->Run().Running && control->vuskButton_Cancel->Enabled());
    });
    watch.start();
    QTest::mouseClick(control->vuskButton_Go, Qt::LeftButton);
    watch.stop();
    EXPECT_TRUE(cancelOffered);
    EXPECT_FALSE(control->Combo1->isVisible());
    EXPECT_EQ(control->Label1->text(), QStringLiteral("1 Datei zu aktualisieren"));
    EXPECT_EQ(control->vuskButton_Go->caption(), QStringLiteral("Aktualisierung starten"));
    EXPECT_EQ(control->Run().RunState, UpdateRun::SetUp);
    EXPECT_FALSE(control->vuskButton_Cancel->isVisible());
    EXPECT_TRUE(control->vuskButton_Info->isVisible());
    SaveScreenshot(control.get(), QStringLiteral("update/control-checked"));

    // Info lists the detail lines in a window under the control.
    int rows = -1;
    {
        ModalScript script;
        script.then<SyncUpdateInfo>([&](SyncUpdateInfo* info) {
            rows = info->vuskSheet1->Count();
            SaveScreenshot(info, QStringLiteral("update/control-info"));
            info->close();
        });
        QTest::mouseClick(control->vuskButton_Info, Qt::LeftButton);
        EXPECT_EQ(script.answered(), 1);
    }
    EXPECT_GT(rows, 0);

    QTest::mouseClick(control->vuskButton_Go, Qt::LeftButton);
    EXPECT_EQ(control->Label1->text(), QStringLiteral("Aktualisierung erfolgreich abgeschlossen"));
    EXPECT_EQ(control->Run().RunState, UpdateRun::Done);
    EXPECT_EQ(control->vuskButton_Go->caption(), QStringLiteral("Schließen"));
    // Nothing sets CancelButton in this system: Go is hidden after the update.
    EXPECT_FALSE(control->vuskButton_Go->isVisible());
    EXPECT_EQ(read(QStringLiteral("inst/prog.bin")), QByteArray("neue Version 2.0"));
    SaveScreenshot(control.get(), QStringLiteral("update/control-done"));

    // The runs had no log; the main log is back, unmarked.
    EXPECT_EQ(StdLog::LogPath(), mainLog);
    EXPECT_EQ(StdLog::LogLevel(), 1);
    EXPECT_TRUE(logLines(mainLog).isEmpty());
}

TEST_F(UpdateControlRuns, SilentRunAndTheEndEvents)
{
    oneFileToUpdate();
    auto control = make(source);
    control->Run().CancelButton = true;
    control->setUrl(source);
    QSignalSpy finished(control.get(), &UpdateControl::Finished);
    QSignalSpy failed(control.get(), &UpdateControl::Failed);

    control->RunSilent();
    EXPECT_EQ(control->Run().RunState, UpdateRun::Done);
    EXPECT_EQ(read(QStringLiteral("inst/prog.bin")), QByteArray("neue Version 2.0"));
    EXPECT_EQ(control->Label1->text(), QStringLiteral("Aktualisierung erfolgreich abgeschlossen"));
    ASSERT_TRUE(control->vuskButton_Go->isVisible());
    QTest::mouseClick(control->vuskButton_Go, Qt::LeftButton);
    EXPECT_EQ(finished.count(), 1);

    // An unreachable source: the check fails, Go reports it.
    apache.stop();
    auto broken = make(source);
    broken->Run().CancelButton = true;
    broken->setUrl(source);
    QSignalSpy brokenFailed(broken.get(), &UpdateControl::Failed);
    QSignalSpy brokenFinished(broken.get(), &UpdateControl::Finished);
    QTest::mouseClick(broken->vuskButton_Go, Qt::LeftButton);
    EXPECT_EQ(broken->Run().RunState, UpdateRun::Failed);
    EXPECT_EQ(broken->Label1->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_EQ(broken->vuskButton_Go->caption(), QStringLiteral("Schließen"));
    QTest::mouseClick(broken->vuskButton_Go, Qt::LeftButton);
    EXPECT_EQ(brokenFailed.count(), 1);
    SaveScreenshot(broken.get(), QStringLiteral("update/control-failed"));

    // Cancel while no run goes on ends the control.
    broken->setUrl(source);
    ASSERT_TRUE(broken->vuskButton_Cancel->isVisible());
    QTest::mouseClick(broken->vuskButton_Cancel, Qt::LeftButton);
    EXPECT_EQ(brokenFinished.count(), 1);
    EXPECT_EQ(failed.count(), 0);
}

} // namespace
