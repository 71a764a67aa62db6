#include "dialogs/Forms.h"

#include "base/StdRes.h"
#include "controls/vuskButton.h"

#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLayout>

namespace Forms {

QString Text(const QString& german, qint16 number, const QString& suffix)
{
    return StdRes::TranslationOn() ? StdRes::GetText(number) + suffix : german;
}

void FixedDialog(QDialog* form)
{
    // The close box is what makes the window manager leave minimise and maximise out: a window that names
    // none of the three gets all of them (the Motif hints then allow every function).
    form->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    if (form->layout())
        form->layout()->setSizeConstraint(QLayout::SetFixedSize);
}

vuskButton* Button(const QString& caption, const QString& icon, QWidget* parent)
{
    auto* button = new vuskButton(parent);
    button->setCaption(caption);
    button->setIcon(icon);
    button->setFixedSize(105, 25);
    return button;
}

QString MakeFolders(const QString& folder)
{
    QString existed = QDir::cleanPath(folder);
    while (!existed.isEmpty() && !QFileInfo(existed).isDir()) {
        const QString parent = QFileInfo(existed).path();
        existed = parent == existed ? QString() : parent;
    }
    QDir().mkpath(folder);
    return existed;
}

void RemoveMadeFolders(const QString& folder, const QString& existed)
{
    for (QString level = QDir::cleanPath(folder); level != existed && level.size() > existed.size();) {
        if (!QDir().rmdir(level))
            return;
        level = QFileInfo(level).path();
    }
}

} // namespace Forms
