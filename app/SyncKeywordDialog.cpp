/*
 * Lets the user tick keywords for several comma-separated sets at once. The sets are copied into
 * Sets, and a tick or untick changes every one of them immediately, not only on "Ok". Only "Ok"
 * puts "*" into Tag, so a caller must check the outcome before using Sets.
 */
#include "app/SyncKeywordDialog.h"

#include "base/StdRes.h"
#include "controls/vuskButton.h"
#include "controls/vuskKeywords.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

SyncKeywordDialog::SyncKeywordDialog(const QStringList& known, const QStringList& sets, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , Sets(sets)
{
    setWindowTitle(StdRes::GetText(3167));
    resize(360, 420);
    Keywords = new vuskKeywords(this);
    ButtonOk = new vuskButton(this);
    ButtonOk->setCaption(QStringLiteral("Ok"));
    ButtonCancel = new vuskButton(this);
    ButtonCancel->setCaption(StdRes::GetText(2007));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ButtonOk);
    buttons->addWidget(ButtonCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Keywords, 1);
    layout->addLayout(buttons);

    for (const QString& keyword : known)
        Keywords->AddTopic(keyword);
    // Semicolons separate the sets and commas the keywords within one: "a,b" and "a" are passed as
    // "a,b;a".
    Keywords->setSelectedKeywords(Sets.join(QLatin1Char(';')));
    Keywords->Refresh();
    connect(Keywords, &vuskKeywords::SetKeyword, this, &SyncKeywordDialog::setKeyword);
    connect(ButtonOk, &vuskButton::Click, this, [this] {
        Tag = QStringLiteral("*");
        accept();
    });
    connect(ButtonCancel, &vuskButton::Click, this, [this] { reject(); });
}

void SyncKeywordDialog::setKeyword(const QString& keyword, bool enabled)
{
    for (QString& set : Sets) {
        QStringList keys = set.split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (QString& key : keys)
            key = key.trimmed();
        // Removing before appending leaves the keyword in a set once, at its end: "a, b,a" becomes
        // "b,a" when a is enabled and "b" when it is disabled.
        keys.removeAll(keyword);
        if (enabled)
            keys << keyword;
        set = keys.join(QLatin1Char(','));
    }
    Keywords->AddTopic(keyword);
    Keywords->setSelectedKeywords(Sets.join(QLatin1Char(';')));
}
