#pragma once

#include "core/SyncPictureBox.h"

#include <QImage>
#include <QWidget>

// The advisor panel: a surface the hint texts are printed on (twips, 15 per pixel), kept as a picture so
// it repaints without printing again.
class SyncAdvisorPanel : public QWidget, public SyncPictureBox
{
    Q_OBJECT

public:
    explicit SyncAdvisorPanel(QWidget* parent = nullptr);

    int ScaleWidth() const override;
    int TextWidth(const QString& text) const override;
    void SetBold(bool bold) override;
    // What was printed, one text per printed line.
    QStringList Printed() const;

protected:
    void Clear() override;
    void DrawText(int x, int y, const QString& text) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QImage m_picture;
    QFont m_font;
    QStringList m_printed;
    int m_lastY = -1;
};
