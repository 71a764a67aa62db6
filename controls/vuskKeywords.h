#pragma once

#include "controls/sheet/vuskSheet.h"

#include <QString>
#include <QStringList>
#include <QWidget>

class QMenu;
class vuskMenuBar;

// vuskKeywords: picks keywords for a group of items. The host names the known keywords (AddTopic,
// AddTopics: "keyword" or "topic=keyword"), the keyword sets of its items (SelectedKeywords), and reads
// the query built from the selected rows (Query).
//
// Rows after Refresh: the entries in their order, a heading row per topic with its keywords below, then
// the new-entry row "[ neues Keyword ]". A keyword's key is "topic=keyword" under a topic, else the
// keyword; a heading's key is "topic=*". The boxes show for each key whether every set holds it (2),
// some do (12) or none (1). Clicking a box reports the key through SetKeyword; the new-entry row asks for a
// new keyword instead. Selected rows make the query: their keys (a heading by its topic) in the order they
// were selected, joined by "/".
class vuskKeywords : public QWidget
{
    Q_OBJECT

public:
    explicit vuskKeywords(QWidget* parent = nullptr);

    // Forgets the known keywords and the sets; the rows stay until Refresh.
    void Clear();
    // Rebuilds the rows from the known keywords, selects the rows Query names, recomputes the boxes.
    void Refresh();
    // Appends the new-entry row.
    void FillNew();
    // Adds an entry, kept in the order of the lower-case texts; empty texts and entries held already (in
    // any case) are left out.
    void AddTopic(const QString& txt);
    // AddTopic for each piece between ",".
    void AddTopics(const QString& txt);
    const QStringList& Topics() const { return m_topics; }

    // Sets separated by ";", keys within a set by ","; blanks around keys do not count. Setting recomputes
    // the boxes at once.
    QString SelectedKeywords() const { return m_selectedKeywords; }
    void setSelectedKeywords(const QString& keywords);
    bool Redraw() const;
    void setRedraw(bool redraw);
    // Setting rebuilds the rows.
    QString Query() const { return m_query; }
    void setQuery(const QString& query);

    vuskMenuBar* vuskMenuBar1() const { return m_menuBar; }
    vuskSheet* vuskSheet1() const { return m_sheet; }
    QMenu* menu_popup() const { return m_menuPopup; }
    // How the row menu is shown (default: QMenu::exec at the point); tests choose entries instead.
    void setPopupShower(vuskSheet::PopupShower shower) { m_popupShower = std::move(shower); }

Q_SIGNALS:
    // A key's box was set (Enabled) or cleared; a new keyword was entered; a text was dropped on a row.
    void SetKeyword(const QString& keyword, bool Enabled);
    // The selection changed and the query is not empty.
    void QueryChanged(QString& q);
    // An item of the menu bar was clicked.
    void MenuClick();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void ComputeCheckStates();
    bool IsNewEntry(const SheetData& row) const;
    static QString RowKey(const SheetData& row);
    static QString QueryKey(const SheetData& row);

    void onClick();
    void onChecked(qint32 row, qint16 PreState, qint16& NewState);
    void onContextMenu(qint32 pos);
    void onDragCheck(const SheetRow& shtdata, qint16& dragtype);
    void onDragRequest(QObject* Data, qint16 DataFormat);

    vuskMenuBar* m_menuBar = nullptr;
    vuskSheet* m_sheet = nullptr;
    QMenu* m_menuPopup = nullptr;
    vuskSheet::PopupShower m_popupShower;
    QString m_newEntryText;

    QStringList m_topics;
    QString m_selectedKeywords;
    QString m_query;
    // Set while Refresh selects the rows of the query, so those selections do not rebuild it.
    bool m_refreshing = false;
};
