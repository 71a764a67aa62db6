/*
 * Writes pictures as PNG files below one folder; the widget overload renders the widget and hands
 * the image to the other, which creates missing folders and does the saving.
 */
#include "support/Screenshot.h"

#include <QDir>
#include <QFileInfo>
#include <QPixmap>
#include <QWidget>

QString SaveScreenshot(const QImage& picture, const QString& name)
{
    // A name may hold sub folders ("update/page1").
    const QString path = QStringLiteral(VUSK_SCREENSHOT_DIR) + QLatin1Char('/') + name + QStringLiteral(".png");
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return QString();
    return picture.save(path, "PNG") ? path : QString();
}

QString SaveScreenshot(QWidget* widget, const QString& name)
{
    return SaveScreenshot(widget->grab().toImage(), name);
}
