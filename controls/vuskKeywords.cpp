/*
 * Shows the known keywords as rows of a sheet and turns the user's work on them into signals for
 * the host. The host fills m_topics and the keyword sets, and Refresh builds the rows from them;
 * adding entries alone changes nothing on screen. Clicks on rows run through onClick into m_query,
 * clicks on boxes through onChecked into SetKeyword. A box does not change m_selectedKeywords: the
 * sets change only through setSelectedKeywords and Clear.
 */
#include "controls/vuskKeywords.h"

#include "base/Prompter.h"
#include "base/StdRes.h"
#include "controls/vuskMenuBar.h"

#include <QCursor>
#include <QMenu>
#include <QMimeData>

namespace {

int twips(int t)
{
    return t / 15;
}

const QString Flags = QStringLiteral("multiselectsimple richtext");
const QString KeywordIcon = QStringLiteral("#");
const QString TopicIcon = QStringLiteral("topicpath");

} // namespace

vuskKeywords::vuskKeywords(QWidget* parent)
    : QWidget(parent)
    , m_menuBar(new vuskMenuBar(this))
    , m_sheet(new vuskSheet(this))
    , m_menuPopup(new QMenu(this))
{
    resize(twips(2115), twips(2790));
    m_menuBar->setGeometry(twips(600), 0, twips(1060), twips(255));
    m_sheet->setGeometry(0, twips(240), twips(1695), twips(2175));
    m_menuBar->setMenu(StdRes::TranslationOn() ? StdRes::GetText(2033) : QStringLiteral("Keywords"));
    // Renaming and deleting a keyword have no event to tell the host, so the entries are shown but do
    // nothing.
    m_menuPopup->addAction(StdRes::TranslationOn() ? StdRes::GetText(1076) : QStringLiteral("Umbenennen"))
        ->setEnabled(false);
    m_menuPopup->addAction(StdRes::TranslationOn() ? StdRes::GetText(2017) : QStringLiteral("Löschen"))
        ->setEnabled(false);
    // IsNewEntry knows the row again by this text and its empty icon, so the text must stay the
    // same while rows made with it are shown.
    m_newEntryText = QStringLiteral("[ ") + StdRes::GetText(3139) + QStringLiteral(" ]");
    m_sheet->setFlags(Flags);
    m_sheet->setColumns(QString());
    m_sheet->setLeftMargin(0);
    setFocusProxy(m_sheet);
    m_popupShower = [](QMenu& menu, const QPoint& globalPos) { menu.exec(globalPos); };

    connect(m_sheet, &vuskSheet::Click, this, &vuskKeywords::onClick);
    connect(m_sheet, &vuskSheet::Checked, this, &vuskKeywords::onChecked);
    connect(m_sheet, &vuskSheet::ContextMenu, this, &vuskKeywords::onContextMenu);
    connect(m_sheet, &vuskSheet::DragCheck, this, &vuskKeywords::onDragCheck);
    connect(m_sheet, &vuskSheet::DragRequest, this, &vuskKeywords::onDragRequest);
    connect(m_sheet, &vuskSheet::DropTextEnabled, this, [](const QString&, qint32& dropeffect, qint32, qint32, qint16) {
        // Copy, with the row under the mouse marked as the target.
        dropeffect = 33;
    });
    connect(m_sheet, &vuskSheet::DropText, this, [this](const QString& txt, qint32&, qint32 posdrop, qint32, qint16) {
        if (posdrop != 0)
            Q_EMIT SetKeyword(txt, true);
    });
    connect(m_menuBar, &vuskMenuBar::Click, this, [this] { Q_EMIT MenuClick(); });
}

// m_query is kept, so the next Refresh again selects the rows it names.
void vuskKeywords::Clear()
{
    m_topics.clear();
    m_selectedKeywords.clear();
}

void vuskKeywords::AddTopic(const QString& txt)
{
    if (txt.isEmpty())
        return;
    // Both sides of the search are lower case because the list is sorted that way. The first
    // spelling wins: after "Rot", adding "rot" changes nothing.
    const QString lower = txt.toLower();
    // Sorted by the lower-case texts, so a binary search finds both the place and an equal entry.
    const auto at =
        std::lower_bound(m_topics.begin(), m_topics.end(), lower, [](const QString& entry, const QString& key) {
            return entry.toLower() < key;
        });
    if (at != m_topics.end() && at->toLower() == lower)
        return;
    m_topics.insert(at, txt);
}

void vuskKeywords::AddTopics(const QString& txt)
{
    for (const QString& piece : txt.split(QLatin1Char(',')))
        AddTopic(piece);
}

void vuskKeywords::FillNew()
{
    m_sheet->AddItem(m_newEntryText, QString(), 0, false, -1, QString(), 1);
}

bool vuskKeywords::IsNewEntry(const SheetData& row) const
{
    return row.Icon().isEmpty() && row.Text() == m_newEntryText;
}

// The key by which the sets and SetKeyword name a row. A heading "Farbe" gives "Farbe=*", which
// keeps it apart from a plain keyword "Farbe"; the other rows have the same key as in the query.
QString vuskKeywords::RowKey(const SheetData& row)
{
    if (row.Icon() == TopicIcon)
        return row.Text() + QStringLiteral("=*");
    return QueryKey(row);
}

QString vuskKeywords::QueryKey(const SheetData& row)
{
    const SheetRow parent = row.Parent();
    if (row.Indent == 1 && parent)
        return parent->Text() + QLatin1Char('=') + row.Text();
    return row.Text();
}

void vuskKeywords::Refresh()
{
    // Drawing is held off during the rebuild and then put back to what the caller had, so a host
    // that switched it off keeps it off. ComputeCheckStates finds it off as well and leaves the
    // one repaint to the end.
    const bool redraw = m_sheet->Redraw();
    m_sheet->setRedraw(false);
    m_refreshing = true;
    m_sheet->Clear();
    m_sheet->setFlags(Flags);
    // Slashes at both ends make whole keys match: "/rotwein/" does not contain "/rot/". An empty
    // query becomes "//", which matches nothing because AddTopic keeps empty texts out.
    const QString query = QLatin1Char('/') + m_query + QLatin1Char('/');
    QString lastTopic;
    for (const QString& entry : std::as_const(m_topics)) {
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        if (eq >= 0) {
            const QString topic = entry.left(eq);
            // In the sorted list entries with the same "topic=" beginning follow each other, so
            // comparing with the last topic tells when a heading is due.
            if (topic != lastTopic) {
                m_sheet->AddItem(topic, TopicIcon, 0, true);
                lastTopic = topic;
            }
            m_sheet->AddItem(entry.mid(eq + 1), KeywordIcon, 1, false, -1, QString(), 1);
        } else {
            m_sheet->AddItem(entry, KeywordIcon, 0, false, -1, QString(), 1);
        }
        if (query.contains(QLatin1Char('/') + entry + QLatin1Char('/'), Qt::CaseInsensitive))
            m_sheet->setSelectedIndex(m_sheet->NewIndex);
    }
    FillNew();
    m_refreshing = false;
    ComputeCheckStates();
    m_sheet->setRedraw(redraw);
    if (redraw)
        m_sheet->Refresh();
}

void vuskKeywords::setSelectedKeywords(const QString& keywords)
{
    m_selectedKeywords = keywords;
    ComputeCheckStates();
}

// Each keyword row passes through working states as the sets are read: 1 at the start, 2 in every
// set so far, 11 in none so far, 12 in some. With "rot,blau;rot" the row "rot" goes 1, 2, 2,
// "blau" goes 1, 2, 12, and "gelb" goes 1, 11, 11 and is put back to 1 at the end. A heading
// starts at 0, which no step matches, so it stays 0.
void vuskKeywords::ComputeCheckStates()
{
    const qint32 count = m_sheet->Count();
    for (qint32 p = 1; p <= count; ++p) {
        SheetData& row = *m_sheet->ListItems(p);
        row.CheckState = row.Icon() == TopicIcon ? 0 : 1;
    }
    // The first row of each key, found once instead of for every key of every set.
    QHash<QString, SheetRow> byKey;
    for (qint32 p = count; p >= 1; --p) {
        const SheetRow row = m_sheet->ListItems(p);
        byKey.insert(RowKey(*row), row);
    }
    for (const QString& set : m_selectedKeywords.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // Tag marks the rows found in the current set, so the marks of the set before must go
        // first.
        for (qint32 p = 1; p <= count; ++p)
            m_sheet->ListItems(p)->Tag.clear();
        for (const QString& piece : set.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const SheetRow row = byKey.value(piece.trimmed());
            if (!row)
                continue;
            if (row->CheckState == 1)
                row->CheckState = 2;
            else if (row->CheckState == 11)
                row->CheckState = 12;
            row->Tag = QStringLiteral("*");
        }
        for (qint32 p = 1; p <= count; ++p) {
            SheetData& row = *m_sheet->ListItems(p);
            if (!row.Tag.isEmpty())
                continue;
            if (row.CheckState == 1)
                row.CheckState = 11;
            else if (row.CheckState == 2)
                row.CheckState = 12;
        }
    }
    for (qint32 p = 1; p <= count; ++p) {
        SheetData& row = *m_sheet->ListItems(p);
        if (row.CheckState == 11)
            row.CheckState = 1;
    }
    if (m_sheet->Redraw())
        m_sheet->Refresh();
}

bool vuskKeywords::Redraw() const
{
    return m_sheet->Redraw();
}

void vuskKeywords::setRedraw(bool redraw)
{
    m_sheet->setRedraw(redraw);
}

void vuskKeywords::setQuery(const QString& query)
{
    m_query = query;
    Refresh();
}

void vuskKeywords::onClick()
{
    if (m_refreshing)
        return;
    const SheetRow current = m_sheet->Selected();
    if (current && IsNewEntry(*current) && current->Selected) {
        // The new-entry row never stays selected.
        m_refreshing = true;
        m_sheet->setSelectedIndex(current->Index);
        m_refreshing = false;
        m_sheet->Refresh();
        return;
    }
    // The query is the selected rows' keys in the order they were selected, so a row the user deselects
    // leaves it whichever row the list makes current afterwards.
    QStringList keys;
    for (const SheetRow& row : m_sheet->SelectedItems())
        keys << QueryKey(*row);
    // "rot" under "Farbe" and then "blau" give "Farbe=rot/blau". When the last row is deselected
    // m_query becomes empty without a QueryChanged.
    m_query = keys.join(QLatin1Char('/'));
    if (!m_query.isEmpty()) {
        // The signal hands out a changeable reference; the copy keeps a slot from altering
        // m_query.
        QString q = m_query;
        Q_EMIT QueryChanged(q);
    }
}

void vuskKeywords::onChecked(qint32 row, qint16 PreState, qint16& NewState)
{
    Q_UNUSED(PreState);
    const SheetRow item = m_sheet->ListItems(row);
    if (!item)
        return;
    // With no sets there is nothing to give a keyword to, so the box stays clear. This test comes
    // first, so the new-entry row does not ask for a word either.
    if (m_selectedKeywords.isEmpty()) {
        NewState = 1;
        return;
    }
    if (IsNewEntry(*item)) {
        NewState = 1;
        const QString word = Prompter::InputBox(QString());
        if (word.isEmpty())
            return;
        // The row shows the word at once, but m_topics does not get it: after the next Refresh it
        // is there only if the host passed it to AddTopic. Adding it before the signal lets a
        // Refresh in the host's slot replace it instead of doubling it.
        m_sheet->AddItem(word, KeywordIcon, 0, false, item->Index, QString(), 2);
        Q_EMIT SetKeyword(word, true);
        return;
    }
    Q_EMIT SetKeyword(RowKey(*item), NewState == 2);
}

void vuskKeywords::onContextMenu(qint32 pos)
{
    if (pos != 0)
        m_popupShower(*m_menuPopup, QCursor::pos());
}

void vuskKeywords::onDragCheck(const SheetRow& shtdata, qint16& dragtype)
{
    dragtype = shtdata && !IsNewEntry(*shtdata) ? 1 : 0;
}

void vuskKeywords::onDragRequest(QObject* Data, qint16 DataFormat)
{
    Q_UNUSED(DataFormat);
    auto* mime = qobject_cast<QMimeData*>(Data);
    const SheetRow row = m_sheet->Selected();
    if (mime && row)
        mime->setText(row->Text());
}

void vuskKeywords::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The menu bar keeps to the right edge and the sheet fills the room below its top at 16
    // pixels. Under that height qMax gives 0 instead of a negative height.
    m_menuBar->move(width() - m_menuBar->width(), m_menuBar->y());
    m_sheet->setGeometry(0, m_sheet->y(), width(), qMax(0, height() - m_sheet->y()));
}
