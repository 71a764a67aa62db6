#pragma once

#include "controls/draw/vuskIcon.h"

#include <QHash>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariantHash>
#include <QWidget>
#include <functional>
#include <memory>

class DrawSurface;
class QLineEdit;

// The self-drawn bar of commands, buttons and tabs. Its whole content is the menu text (see MenuText.h);
// style 0 to 6 chooses the look: flat buttons, tab strip, rounded buttons, caption pills, file-card tabs,
// shaded command bar, large picture buttons. A bar higher than wide lays its items out from the top.
//
// Host contract: the events are signals raised synchronously (connect them directly). Enabled asks before an
// item is drawn or acted on (leave `enabled` true or set it false); CheckSelected asks in style 5 whether to
// show an item selected; the drop events take the allowed drop effect (0 none, 1 copy, 2 move, 4 link). A host
// may rewrite the bar (Menu, SetItem, style ...) inside any event; the bar then draws and acts on the new text
// and refreshes after the event in any case. Points of Click, ClickMenu and ClickIcon are twips of the bar
// (15 per pixel): where a drop-down menu for the item opens; (0, 0) for keys and input fields.
class vuskMenuBar : public QWidget
{
    Q_OBJECT

public:
    explicit vuskMenuBar(QWidget* parent = nullptr);
    ~vuskMenuBar() override;

    QString Menu() const { return m_menu; }
    // Replaces the text, puts FocusItem back to 1 and makes the input fields of the new text.
    void setMenu(const QString& menu);
    // Lays the items out and draws the whole bar.
    void Refresh();
    int Style() const { return m_style; }
    void setStyle(int style);
    // The selected tab (styles 1 and 4), shaded button (style 2) or box (style 5); 0 none.
    int Selected() const { return m_selected; }
    void setSelected(int selected);
    qint32 BackColor() const { return m_backColor; }
    void setBackColor(qint32 color);
    QString MenuItem(int pos) const;
    int Count() const;
    QString GetItem(int id) const;
    void SetItem(int id, const QString& par);
    // The button colour in use: the stored one, or the style's default (white in style 2, the button face
    // otherwise). Setting the style's default stores "default", so it follows later style changes.
    qint32 ButtonColor() const;
    void setButtonColor(qint32 color);
    qint32 ForeColor() const { return m_foreColor; }
    void setForeColor(qint32 color);
    qint32 InactiveColor() const { return m_inactiveColor; }
    void setInactiveColor(qint32 color);
    // Total advance of all entries.
    int MenuWidth() const;
    // The text of the input field with this key; "" when none has it.
    QString GetValue(const QString& Key) const;

    // Loads the stored properties of a form ("Menu", "Style", "BackColor", "ButtonColor", "ForeColor",
    // "InactiveColor"): no "Style" means style 1, and styles 1 and 4 start with item 1 selected.
    void ReadProperties(const QVariantHash& properties);

    bool Vertical() const { return m_vertical; }
    int FocusItem() const { return m_focusItem; }
    bool Hover() const { return m_hover; }
    // The id of the item under a point of the bar (pixels), 0 when none.
    int ItemAt(int X, int Y) const;
    // The input field of entry i, if it is one.
    QLineEdit* Text1(int i) const { return m_fields.value(i); }
    // The bar's picture as drawn by the last Refresh and input.
    const QImage& Picture() const { return m_picture; }

Q_SIGNALS:
    void Click(int id, int Shift, int x, int y);
    void Enabled(int id, bool& enabled);
    void ClickMenu(int id, int Shift, int x, int y);
    void DropTextEnabled(const QString& txt, int& dropeffect);
    void DropText(const QString& txt, int id);
    void DropFileEnabled(int& dropeffect);
    void DropFile(const QString& file, int id);
    void ContextMenu(int id);
    void ClickIcon(int id, int Shift, int x, int y);
    void CheckSelected(int id, bool& enable);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Margin q before and after the content, content width r, gap s after the item.
    struct Measure
    {
        int q = 0;
        int r = 0;
        int s = 0;
    };
    // One entry as the layout walk places it: its box runs from x to x + 2q + r along the bar.
    struct Placed
    {
        int id = 0;
        QString entry;
        int x = 0;
        Measure m;
        bool rightGroup = false;
    };
    class Painting;
    enum class MouseKind { Move, Press, Release };

    // vuskMenuBar.cpp: text, layout.
    Measure MeasureItem(const QString& entry) const;
    // Walks the entries; the visitor returns false to stop. Gives the position after the walk.
    int
    walk(const std::function<bool(const Placed&)>& visit, Placed* last = nullptr, int* rightGroupStart = nullptr) const;
    int textWidth(const QString& text) const;
    int iconRoom() const { return m_style == 4 ? 20 : 16; }
    int along() const { return m_vertical ? height() : width(); }
    void UnloadFields();
    void LoadFields();
    qint32 styleDefaultButtonColor() const;

    // vuskMenuBarPaint.cpp: drawing.
    void PaintItem(DrawSurface& d, const Placed& item, int state);
    void PaintButtonFace(DrawSurface& d, double left, double top, double right, double bottom, int flags);
    void PaintButtonFrame(
        DrawSurface& d, double left, double top, double right, double bottom, const QColor& color, bool filled);
    void PaintGradient(DrawSurface& d, double left, double right);
    void PrintDropArrow(DrawSurface& d);
    void PaintField(DrawSurface& d, const Placed& item, bool enabled);
    void paintSingle(const Placed& item, int state);

    // vuskMenuBarInput.cpp: mouse, keys, focus, drops.
    bool HitItem(const Placed& item, int X, int Y) const;
    bool InIconZone(const Placed& item, int X, int Y) const;
    bool InCaptionZone(const Placed& item, int X, int Y) const;
    bool InDropZone(const Placed& item, int X, int Y) const;
    bool hasDropPart(const QString& entry) const;
    QPoint reportedPoint(const Placed& item) const;
    void TrackMouse(MouseKind kind, int button, int shift, int X, int Y);
    void hotTracking(int X, int Y);
    void act(const Placed& item, bool release, int shift, int X, int Y);
    void ClickEvalField(const Placed& item, int X, int Y);
    void watchCursor();
    bool askEnabled(int id);
    void keyDown(int key, int shift);

    QString m_menu;
    int m_style = 0;
    int m_selected = 0;
    qint32 m_backColor;
    qint32 m_buttonColor = -1;
    qint32 m_foreColor;
    qint32 m_inactiveColor;
    bool m_vertical = false;
    int m_focusItem = 1;
    bool m_hasFocus = false;
    bool m_hover = false;
    int m_buttonDown = 0;
    // Counts every change of the menu text; work that emitted an event stops when the text changed under it.
    quint64 m_generation = 0;
    // Counts Refresh calls; a drawing that a nested Refresh overtook stops.
    quint64 m_refreshes = 0;
    int m_rightGroupStart = 0;

    QHash<int, QLineEdit*> m_fields;
    QTimer Timer1;
    vuskIcon vuskIcon1;
    QImage m_picture;
    std::unique_ptr<DrawSurface> m_surface;
    int m_paintDepth = 0;
};
