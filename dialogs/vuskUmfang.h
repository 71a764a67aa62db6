#pragma once

#include <QRect>
#include <QString>
#include <QWidget>

#include <array>

class QCheckBox;
class QLabel;
class vuskButton;
class vuskSheet;

// The scope rules of a configuration as two lists, the include rules (element 0) and the exclude rules
// (element 1), each with buttons to add, edit and delete a rule through the rule editor, and the box
// "Unterverzeichnisse einbeziehen". The rows are the only store: a row's Tag is the rule exactly as given,
// its text the rule's description, and Include and Exclude are rebuilt from the rows when read.
class vuskUmfang : public QWidget
{
    Q_OBJECT
    // The one setting kept with the host window.
    Q_PROPERTY(qint32 BackColor READ BackColor WRITE setBackColor)

public:
    explicit vuskUmfang(QWidget* parent = nullptr);

    // Both lists empty and single-select, edit and delete disabled, the box ticked.
    void Clear();
    // Each rule followed by CR LF; written: one row per line (LF, one CR before it dropped), an empty
    // line too, none for a line break at the very end.
    QString Include() const;
    void setInclude(const QString& rules);
    QString Exclude() const;
    void setExclude(const QString& rules);
    bool SubPath() const;
    void setSubPath(bool on);
    // The background as a stored colour value (a system colour index or red + 256 green + 65536 blue);
    // kept with the host's settings under "BackColor".
    qint32 BackColor() const { return m_backColor; }
    void setBackColor(qint32 colour);
    static constexpr qint32 DefaultBackColor = qint32(0x80000005u);

    // Where the layout puts the lists, their captions, the buttons and the box for an inner size, in
    // twips; a rectangle with a negative size is not placed.
    struct Layout
    {
        std::array<QRect, 2> list;
        std::array<QRect, 2> caption;
        std::array<QRect, 2> add, edit, remove;
        QRect subPath;
    };
    static Layout Arrange(int width, int height, int buttonWidth, int buttonHeight);

    std::array<vuskSheet*, 2> Sheets;
    std::array<vuskButton*, 2> vuskButton_Add;
    std::array<vuskButton*, 2> vuskButton_Edit;
    std::array<vuskButton*, 2> vuskButton_Delete;
    std::array<QLabel*, 2> Captions;
    QCheckBox* Check_SubPath;

Q_SIGNALS:
    // The rule editor was closed (the host's window is the active one again).
    void EditorClosed();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QString rules(int list) const;
    void setRules(int list, const QString& rules);
    void add(int list);
    void edit(int list);
    void doubleClicked(int list, qint32 row);
    void remove(int list);
    void enableButtons(int list);

    qint32 m_backColor = DefaultBackColor;
};
