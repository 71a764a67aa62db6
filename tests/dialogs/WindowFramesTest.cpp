// Every dialog of the configuration is a fixed window: a title, no minimise or maximise button.
#include "dialogs/StdProxy.h"
#include "dialogs/SyncAuth.h"
#include "dialogs/SyncEditItem.h"
#include "dialogs/SyncHelp.h"
#include "dialogs/SyncKey.h"
#include "dialogs/SyncOptions.h"
#include "dialogs/SyncProxy.h"
#include "dialogs/SyncRelativ.h"
#include "dialogs/SyncWizard.h"
#include "dialogs/SyncWizardEx.h"
#include "dialogs/vuskSyncMsgBox.h"
#include "dialogs/vuskUmfangForm.h"

#include <QTest>

#include <functional>
#include <gtest/gtest.h>
#include <memory>

TEST(WindowFrames, DialogsHaveATitleAndNoMinimiseOrMaximiseButton)
{
    const std::pair<const char*, std::function<std::unique_ptr<QWidget>()>> dialogs[] = {
        {"SyncAuth", [] { return std::make_unique<SyncAuth>(); }},
        {"SyncEditItem", [] { return std::make_unique<SyncEditItem>(); }},
        {"SyncHelp", [] { return std::make_unique<SyncHelp>(); }},
        {"SyncKey", [] { return std::make_unique<SyncKey>(); }},
        {"SyncOptions", [] { return std::make_unique<SyncOptions>(); }},
        {"SyncProxy", [] { return std::make_unique<SyncProxy>(); }},
        {"SyncRelativ", [] { return std::make_unique<SyncRelativ>(); }},
        {"SyncWizard", [] { return std::make_unique<SyncWizard>(); }},
        {"SyncWizardEx", [] { return std::make_unique<SyncWizardEx>(); }},
        {"vuskSyncMsgBox", [] { return std::make_unique<vuskSyncMsgBox>(); }},
        {"vuskUmfangForm", [] { return std::make_unique<vuskUmfangForm>(); }},
    };
    for (const auto& [name, make] : dialogs) {
        SCOPED_TRACE(name);
        const std::unique_ptr<QWidget> dialog = make();
        dialog->show();
        const Qt::WindowFlags flags = dialog->windowFlags();
        EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
        EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
        EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
        EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
        // Without it the window manager is told that every function is allowed, minimise included.
        EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
        dialog->hide();
    }
}

// The proxy dialogs open centred on the window they belong to (the wizard, the window whose request
// failed), wherever it stands on the screen.
TEST(WindowFrames, TheProxyDialogsOpenCentredOnTheirWindow)
{
    QWidget owner;
    owner.setGeometry(40, 30, 760, 540);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    const std::pair<const char*, std::function<std::unique_ptr<QDialog>()>> dialogs[] = {
        {"SyncProxy", [&] { return std::make_unique<SyncProxy>(&owner); }},
        {"StdProxy", [&] { return std::make_unique<StdProxy>(&owner); }},
    };
    for (const auto& [name, make] : dialogs) {
        SCOPED_TRACE(name);
        const std::unique_ptr<QDialog> dialog = make();
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        const QPoint offset = dialog->frameGeometry().center() - owner.frameGeometry().center();
        EXPECT_LE(offset.manhattanLength(), 4) << offset.x() << "," << offset.y();
        dialog->hide();
    }
}
