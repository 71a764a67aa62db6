#pragma once

#include <QString>

#include <any>
#include <memory>

class SheetData;
// Rows are shared: the sheet's row list owns them, hosts and event handlers may hold them too. A row
// taken out of the sheet stays valid for whoever still holds it.
using SheetRow = std::shared_ptr<SheetData>;

// One row of a vuskSheet and one node of its row tree.
//
// Hosts read and change the plain fields directly (then call the sheet's RefreshItem or Refresh). The tree
// links, Index, the band (y1, y2) and Visible are written by the sheet only. The links do not own: a row
// removed from the sheet answers null for links to rows that are gone.
class SheetData : public std::enable_shared_from_this<SheetData>
{
public:
    // Tree depth, 0 = top level, drawn 300 twips per level. The sheet uses 0 to 49 (larger values count
    // as 49, negative ones as 0).
    qint16 Indent = 0;
    bool Expanded = false;
    QString Tag;
    // Any host object; the row keeps it alive until the field changes or the row goes. Read it back with
    // TagObjectAs<T>() when it was stored as a std::shared_ptr<T>.
    std::any TagObject;
    // Kept by the sheet's selection; hosts select through the sheet.
    bool Selected = false;
    // 0 no check box, 1 unchecked, 2 checked; 10 and up: the box on grey.
    qint16 CheckState = 0;
    // No collapsed ancestor, as the last layout found.
    bool Visible = false;
    // Key of the key order (AddSortItem, SetSort, Sort).
    QString Sort;
    // OLE colours (red + 256 green + 65536 blue, or 0x80000000 + a system colour index); -1 = the
    // sheet's own background.
    qint32 BackColor = 0;
    qint32 ForeColor = 0;
    // 1 light line along the bottom, 2 bold, 4 left-aligned cells not shortened and no wipe to the right.
    qint16 Format = 0;
    // Twips; 0 or less = from the text lines.
    qint16 Height = 0;
    // False only for placeholder rows that have not been filled through RequestData yet.
    bool Init = false;
    // 1-based position in the sheet.
    qint32 Index = 0;
    // Marks the row for vuskSheet::Delete.
    bool Deleted = false;

    SheetRow FirstChild() const { return m_firstChild.lock(); }
    SheetRow NextSibling() const { return m_nextSibling.lock(); }
    SheetRow PrevSibling() const { return m_prevSibling.lock(); }
    SheetRow Parent() const { return m_parent.lock(); }

    // The row's band in the row area as the last layout placed it, scroll offset subtracted; -1 = none.
    qint32 y1() const { return m_y1; }
    void setY1(qint32 value) { m_y1 = value; }
    qint32 y2() const { return m_y2; }
    void setY2(qint32 value) { m_y2 = value; }

    // Cell col (1 = first); "" below 1 or past the last cell.
    QString GetSubText(qint16 col) const;
    // Replaces cell col (below 1: the first), padding a short row with empty cells; a TAB always follows
    // the new cell.
    void SetSubText(qint16 col, const QString& txt);

    // Icon name of the row's icon set; "#", "##" and "~" mark special rows.
    QString Icon() const { return m_icon; }
    void setIcon(const QString& icon) { m_icon = icon; }
    // The cells joined by TAB; a cell may hold LF line breaks.
    QString Text() const { return m_text; }
    void setText(const QString& text);
    // Text lines of the tallest cell, counted when Text is set.
    qint32 Lines() const { return m_lines; }

    template <typename T>
    std::shared_ptr<T> TagObjectAs() const
    {
        const auto* held = std::any_cast<std::shared_ptr<T>>(&TagObject);
        return held ? *held : nullptr;
    }

private:
    friend class vuskSheet;

    static qint32 CountLines(QStringView cell);
    // The depth the tree and the layout use: Indent within 0..49, the levels the sheet keeps.
    qint16 level() const { return Indent < 0 ? qint16(0) : (Indent > 49 ? qint16(49) : Indent); }

    std::weak_ptr<SheetData> m_firstChild;
    std::weak_ptr<SheetData> m_nextSibling;
    std::weak_ptr<SheetData> m_prevSibling;
    std::weak_ptr<SheetData> m_parent;
    qint32 m_y1 = -1;
    qint32 m_y2 = -1;
    QString m_icon;
    QString m_text;
    qint16 m_lines = 0;
    // Place in the sheet's selection order while Selected.
    quint64 m_selectionKey = 0;
};
