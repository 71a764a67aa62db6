// The main window's answer to the global options: the options form over the window, its settings stored
// and taken over at once, and the file-manager registrations brought in line with them.
#include "app/SyncControl.h"
#include "app/SyncDesktopFiles.h"
#include "app/SyncForm.h"
#include "core/SyncEngine.h"
#include "dialogs/SyncOptionsSettings.h"

namespace {

// What the options need of the main window and its control.
class FormOptionsHost : public SyncOptionsHost
{
public:
    explicit FormOptionsHost(SyncForm& form)
        : m_form(form)
        , m_control(*form.SyncControl1)
    {}

    QString Proxy() const override { return m_control.Proxy(); }
    QString DiffPgm() const override { return m_control.DiffPgm(); }
    void LoadGlobalSettings() override
    {
        m_form.LoadGlobalSettings();
        m_control.StartList.Load();
    }
    bool ConfigurationOpen() const override { return !m_control.Sync->Settings.Name.isEmpty(); }
    void ShowStart() override { m_control.ShowStart(); }
    void LanguageChanged() override
    {
        m_control.ResInitialize();
        m_control.RefreshSyncControl();
    }

private:
    SyncForm& m_form;
    SyncControl& m_control;
};

} // namespace

void SyncForm::ShowOptions()
{
    FormOptionsHost host(*this);
    if (SyncOptionsSettings::Show(this, host))
        SyncDesktopFiles::Mirror();
}
