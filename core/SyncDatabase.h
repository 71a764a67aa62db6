#pragma once

#include "core/HashedLookup.h"
#include "core/SyncDocumentTransport.h"
#include "core/vuskSync_DataItem.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>

// One index document of an exchange folder (the index, the version list or an old index) in memory:
// an ordered list of records, look-ups by "ID" and by "Text" (both ignoring case), a selected record
// through which fields are read and written, and loading and saving through the connection.
//
// The selection is a record plus a position: 0 = nothing selected or a record whose place was never
// looked up, -1 = selected by ID or Text, n = the record at place n of the list (1-based).
class SyncDatabase
{
public:
    // Location the records were last loaded from; "" after Clear.
    QString LoadedUrl;
    // Changed since the last load or save (SetItemValue, DeleteItem); callers may set it.
    bool IsDirty = false;
    // The selected record, or null.
    vuskSync_DataItemPtr SelectItm;

    // Texts of new records; neither adds them. Both deselect.
    QString CreateFileItem(const QString& id, const QString& txt, const QString& file, const QString& dat, qint64 sze);
    QString
    CreateTextItem(const QString& id, const QString& typ, const QString& txt, const QString& data, const QString& dat);

    // Empties the records and both look-ups; LoadedUrl = "".
    void Clear();
    // Appends a record (unless its ID is in the list already) and selects it; the position stays.
    void Add(const QString& record);
    qint32 Count() const { return static_cast<qint32>(m_list.size() - m_holes); }

    // Replaces the records by the document at the location. Errors are left in connection.LastError; a
    // document that is damaged (empty, cut short, no records) loads empty with an error that names the
    // document, never its bytes. LogFile, when given, receives the text exactly as loaded (a file that
    // holds it already is left alone); when no text could be read, it is removed.
    void Load(SyncDocumentTransport& connection, const QString& location, const QString& LogFile);
    // Writes all records as one document, each followed by CR LF, between the two completeness marks;
    // returns its length in characters.
    qint32 Save(SyncDocumentTransport& connection, const QString& location, bool nohttp, const QString& LogFile);
    // The beginning of the error of a damaged document ("index.dat: Index beschädigt"), which its reason
    // follows in parentheses.
    static QString DamagedText(const QString& location);
    // After Load: the document did not exist (and the list is empty); it had both completeness marks.
    bool LoadedMissing = false;
    bool LoadedComplete = false;
    // After Load: the document was an empty file, which no save writes; on a file system without an atomic
    // replace it is what a save left that was stopped while it held the free name.
    bool LoadedEmpty = false;
    // After Load: what tells this save of the document from every other one (Stamp); "" when it was missing
    // or could not be read.
    QString LoadedStamp;
    // The ID of a document's first completeness mark, which every save makes anew; a document written
    // without marks (an older writer) is told by its bytes.
    static QString Stamp(QByteArrayView document);
    // Writes the records one per line into a local file; false when it cannot be written.
    bool SaveFile(const QString& path) const;
    // Orders the records ascending by one field (exact comparison; equal values keep their order).
    void Sort(const QString& key);

    // Walking: EnumInit, then EnumNext while it returns true.
    void EnumInit();
    bool EnumNext();
    QString EnumItem() const;
    bool EnumEOF() const;
    QString EnumValue(const QString& key) const;

    // A new GUID text; deselects, so that SetItemValue("ID", it) creates a new record.
    QString NewID();
    // Finds and selects (position -1) a record by ID or Text, ignoring case; "" and nothing selected
    // when there is none.
    QString FindItemID(const QString& id);
    QString FindItemText(const QString& txt);
    // The same, answering with the record itself (null for none) instead of a copy of its text.
    vuskSync_DataItemPtr SelectItemID(const QString& id);
    vuskSync_DataItemPtr SelectItemText(const QString& txt);
    // Selects the first record whose field equals the value ignoring case, with its position.
    QString FindItem(const QString& key, const QString& value);
    void SelectItem(qint32 position);
    QString GetItemValue(const QString& key) const;
    void DeleteItem();
    // Sets one field of the selected record; creates a new record when nothing is selected.
    void SetItemValue(const QString& key, const QString& value);
    // Every record as one log line of that level.
    void Log(qint16 level) const;
    // Every record in order, without changing the selection.
    void ForEachRecord(const std::function<void(const vuskSync_DataItem&)>& visit) const;
    // The same, handing out each record itself, for a caller that keeps some of them.
    void ForEachHeldRecord(const std::function<void(const vuskSync_DataItemPtr&)>& visit) const;

    // Called every few thousand records while a document loads (a pass of the event loop); none by default.
    void setYield(std::function<void()> yield) { m_yield = std::move(yield); }

    // Records that a damaged document held twice under one ID: kept out of the list as the format
    // says, and written back by Save so that no line that was read is lost.
    qint32 SetAsideCount() const { return static_cast<qint32>(m_setAside.size()); }

private:
    vuskSync_DataItemPtr ItemAt(qint32 position) const;
    void deselect();
    void registerText(const vuskSync_DataItemPtr& item, const QString& text);
    bool keyItem(const vuskSync_DataItemPtr& item, const QString& id);
    void unkeyItem(const vuskSync_DataItemPtr& item);
    void addLine(const std::shared_ptr<const QByteArray>& document, qsizetype offset, qsizetype length);
    void addItem(const vuskSync_DataItemPtr& item, bool keepDuplicate);
    void append(const vuskSync_DataItemPtr& item);
    qsizetype indexOf(const vuskSync_DataItemPtr& item) const;
    void removeAt(qsizetype index);
    void closeHoles() const;
    void changeId(const QString& value);
    bool loadLines(const std::shared_ptr<const QByteArray>& document, const QString& location, QString& error);

    // The records in order. A record deleted by ID leaves an empty place (m_holes of them), so that k such
    // deletes do not move the rest of the list k times; the places close before anything counts positions.
    mutable QList<vuskSync_DataItemPtr> m_list;
    mutable qsizetype m_holes = 0;
    // Where each record stands in m_list (empty places included): made when a record is first looked for, kept
    // while records are appended or leave a place empty, dropped when places move.
    mutable QHash<const vuskSync_DataItem*, qsizetype> m_places;
    static QString idOf(const vuskSync_DataItemPtr& item);
    static QString textOf(const vuskSync_DataItemPtr& item);
    HashedLookup<vuskSync_DataItemPtr> m_byId{idOf};     // ID (any case) -> record in m_list
    HashedLookup<vuskSync_DataItemPtr> m_byText{textOf}; // Text (any case) -> first record with it; only grows
    bool m_textsPending = true;                          // the Texts of m_list are not in m_byText yet (see texts())
    HashedLookup<vuskSync_DataItemPtr>& texts();
    QList<vuskSync_DataItemPtr> m_setAside;
    qint32 m_position = 0;
    std::function<void()> m_yield;
};
