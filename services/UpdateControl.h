#pragma once

#include "services/UpdateRun.h"

#include <QVariantMap>
#include <QWidget>

class QComboBox;
class QLabel;
class QListWidget;
class vuskButton;

// The program update in one panel: a chooser of update sources, a status text, a progress strip and the
// buttons Go, Cancel and Info. Go checks, then updates, then reports the end (Finished or Failed); the
// runs are those of the update window, on an engine of the control's own.
class UpdateControl : public QWidget, private UpdateRunView
{
    Q_OBJECT

public:
    explicit UpdateControl(QWidget* parent = nullptr);
    ~UpdateControl() override;

    // The update sources: locations separated by ";".
    QString url() const { return m_url; }
    void setUrl(const QString& value);
    // The next Go runs the update at once, without a check; then Go is clicked.
    void RunSilent();
    // Saved properties: "Url", default "?".
    void ReadProperties(const QVariantMap& bag);
    void WriteProperties(QVariantMap& bag) const;
    // The state of the runs.
    UpdateRun& Run() { return m_run; }

    QLabel* Label1;
    QComboBox* Combo1;
    UpdateProgressStrip* Picture1;
    vuskButton* vuskButton_Go;
    vuskButton* vuskButton_Cancel;
    vuskButton* vuskButton_Info;
    QListWidget* List1;

Q_SIGNALS:
    // Cancel while no run goes on, or Go after a check with nothing to do or a good update.
    void Finished();
    // Go after a check or an update with errors.
    void Failed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // UpdateRunView
    void showStatus(const QString& text) override;
    UpdateProgressStrip* progressStrip() override { return Picture1; }
    void disableCancel() override;
    void trace(const QString& text) override;
    bool mayAsk() const override;

    void SetSources(const QString& text);
    void goClicked();
    void cancelClicked();
    void infoClicked();
    void setUp();
    void CheckUpdate();
    void DoUpdate();

    UpdateRun m_run;
    QString m_url;
    bool m_silent = false;
};
