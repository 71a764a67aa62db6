#include "support/Screenshot.h"

#include <QDir>
#include <QPixmap>
#include <QWidget>

QString SaveScreenshot(const QImage& picture, const QString& name)
{
    const QString folder = QStringLiteral(VUSK_SCREENSHOT_DIR);
    if (!QDir().mkpath(folder))
        return QString();
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    return picture.save(path, "PNG") ? path : QString();
}

QString SaveScreenshot(QWidget* widget, const QString& name)
{
    return SaveScreenshot(widget->grab().toImage(), name);
}
