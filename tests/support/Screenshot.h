#pragma once

#include <QImage>
#include <QString>

class QWidget;

// Saves a picture as build/screenshots/<name>.png for a person to look at; returns the file's path, or ""
// when it could not be written.
QString SaveScreenshot(const QImage& picture, const QString& name);
// The widget as a person would see it (QWidget::grab).
QString SaveScreenshot(QWidget* widget, const QString& name);
