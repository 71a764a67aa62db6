/*
 * Shows drives, special folders and registered roots as a tree in a sheet and reads a row's
 * contents when it is first opened. Expanding, double-clicking, the Right and Plus keys and
 * SelectPath all end in OpenRow, which swaps the placeholder for names from the file system or
 * from the host's answer to Extension. The sheet rows are the only store of the tree: text, tag,
 * icon and indent decide what a row is and which path it stands for. Row positions shift when rows
 * are inserted or the roots rebuilt, so a position is valid only until the next such change.
 */
#include "controls/vuskFileSelect.h"

#include "base/StdModulFiles.h"
#include "base/StdModulValues.h"
#include "base/StdRegistry.h"
#include "controls/sheet/vuskSheet.h"
#include "platform/DriveTable.h"

#include <QKeyEvent>

namespace {

const QString Placeholder = QStringLiteral("...");

// Label "=" value name of the user's "Shell Folders" key, in the order the tree shows them.
const QString SpecialFolderTable = QStringLiteral("Quesmar=Quesmar,Eigene Dateien=Personal,Eigene Musik=My Music,"
                                                  "Eigene Bilder=My Pictures,Eigene Videos=My Video,"
                                                  "Desktop=Desktop,Favoriten=Favorites");

bool IsSeparator(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

// The brace tells these rows from registered roots, which carry a tag too; drives have no tag.
bool IsSpecialFolderRow(const SheetData& row)
{
    return row.Indent == 0 && !row.Tag.isEmpty() && row.Text().startsWith(QLatin1Char('{'));
}

// The folder of a special folder by its value name; "" when there is none.
QString SpecialFolderPath(const QString& valueName)
{
    if (valueName == QLatin1String("Quesmar")) {
        // The name is appended without a separator, so this counts on AppDataFolder ending with
        // one. The empty case is kept apart, or a bare relative name would result.
        const QString appData = StdRegistry::AppDataFolder();
        return appData.isEmpty() ? QString() : appData + QStringLiteral("Quesmar");
    }
    return StdRegistry::ShellFolder(valueName);
}

void AppendSegment(QString& path, const QString& segment)
{
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    path += segment;
}

// Length of the start of rest that text stands for: text itself, ended by a separator, the end of rest or a
// text that ends with "/" already; 0 when it does not stand there (in that case sensitivity).
qsizetype MatchLength(const QString& text, const QString& rest, Qt::CaseSensitivity cs)
{
    if (text.isEmpty() || !rest.startsWith(text, cs))
        return 0;
    // The match has to end at a segment border: "/media" fits "/media/stick" but not "/mediathek",
    // while "/" fits both because it ends with the separator itself.
    if (rest.size() == text.size() || text.endsWith(QLatin1Char('/')) || IsSeparator(rest.at(text.size())))
        return text.size();
    return 0;
}

} // namespace

vuskFileSelect::vuskFileSelect(QWidget* parent)
    : QWidget(parent)
    , m_sheet(new vuskSheet(this))
{
    m_sheet->setFlags(QStringLiteral("singleselect"));
    m_sheet->setLeftMargin(260);
    m_sheet->installEventFilter(this);
    setFocusProxy(m_sheet);
    connect(m_sheet, &vuskSheet::expand, this, &vuskFileSelect::onExpand);
    connect(m_sheet, &vuskSheet::Click, this, &vuskFileSelect::onSelectionChanged);
    connect(m_sheet, &vuskSheet::DblClick, this, &vuskFileSelect::onDblClick);
    BuildRoots();
}

QString vuskFileSelect::flags() const
{
    QStringList words;
    if (!m_filesShown)
        words << QStringLiteral("onlypath");
    if (m_shellFolders)
        words << QStringLiteral("shellfolders");
    return words.join(QLatin1Char(' '));
}

void vuskFileSelect::setFlags(const QString& f)
{
    // The words are searched as substrings, so their order and what separates them do not matter;
    // unknown words are lost, as flags() builds its text from the two switches.
    m_filesShown = !f.contains(QLatin1String("onlypath"));
    m_shellFolders = f.contains(QLatin1String("shellfolders"));
    BuildRoots();
}

void vuskFileSelect::setPattern(const QString& pattern)
{
    if (pattern == m_pattern)
        return;
    m_pattern = pattern;
    BuildRoots();
}

void vuskFileSelect::Register(const QString& ico, const QString& cap, const QString& classname)
{
    m_roots.append({ico, cap, classname});
    BuildRoots();
}

void vuskFileSelect::BuildRoots()
{
    const bool redraw = m_sheet->Redraw();
    m_sheet->setRedraw(false);
    m_sheet->Clear();
    // Only letters without a root folder are left out; a drive of unknown type may still be usable.
    for (const DriveTable::Drive& drive : DriveTable::drives()) {
        if (drive.type == DriveTable::NoRootDir || drive.mountPoint.isEmpty())
            continue;
        m_sheet->AddItem(drive.mountPoint, QStringLiteral("drive"), 0);
        m_sheet->AddItem(Placeholder, QString(), 1);
    }
    if (m_shellFolders) {
        for (const QString& entry : SpecialFolderTable.split(QLatin1Char(','))) {
            const QString label = entry.section(QLatin1Char('='), 0, 0);
            const QString valueName = entry.section(QLatin1Char('='), 1);
            m_sheet->AddItem(
                QLatin1Char('{') + label + QLatin1Char('}'), QStringLiteral("path"), 0, false, -1, valueName);
            m_sheet->AddItem(Placeholder, QString(), 1);
        }
    }
    for (const Root& root : std::as_const(m_roots)) {
        m_sheet->AddItem(root.caption, root.icon, 0, false, -1, root.className);
        m_sheet->AddItem(Placeholder, QString(), 1);
    }
    m_sheet->setRedraw(redraw);
    // When the caller had redrawing off, the repaint is left to it.
    if (redraw)
        m_sheet->Refresh();
}

// The icon name is the mark of a file row, so it must stay the same as the one OpenRow gives to
// files.
bool vuskFileSelect::IsFileRow(qint32 pos) const
{
    const SheetRow row = m_sheet->ListItems(pos);
    return row && row->Icon() == QLatin1String("file");
}

// The deeper indent makes sure that the placeholder belongs to this row and not to a neighbour.
bool vuskFileSelect::IsUnread(qint32 pos) const
{
    const SheetRow row = m_sheet->ListItems(pos);
    const SheetRow next = m_sheet->ListItems(pos + 1);
    return row && next && next->Text() == Placeholder && next->Indent > row->Indent;
}

QString vuskFileSelect::JoinedPath(const SheetData& row, bool real, bool texts) const
{
    QStringList segments;
    for (std::shared_ptr<const SheetData> r = row.shared_from_this(); r; r = r->Parent()) {
        QString segment = r->Text();
        if (!texts && IsSpecialFolderRow(*r))
            segment = real ? SpecialFolderPath(r->Tag) : r->Text();
        else if (!texts && !r->Tag.isEmpty())
            segment = r->Tag;
        segments.prepend(segment);
    }
    QString path;
    for (const QString& segment : std::as_const(segments))
        AppendSegment(path, segment);
    return path;
}

QString vuskFileSelect::ShownPath(qint32 pos) const
{
    const SheetRow row = m_sheet->ListItems(pos);
    return row ? JoinedPath(*row, false, false) : QString();
}

QString vuskFileSelect::RealPath(qint32 pos) const
{
    const SheetRow row = m_sheet->ListItems(pos);
    return row ? JoinedPath(*row, true, false) : QString();
}

bool vuskFileSelect::OpenRow(qint32 pos)
{
    // The last row cannot have a placeholder below it, so there is nothing to read; note that it
    // is not selected here either.
    if (pos <= 0 || pos >= m_sheet->Count())
        return false;
    if (m_sheet->SelectedIndex() != pos)
        m_sheet->setSelectedIndex(pos);
    if (!IsUnread(pos))
        return false;
    // Held as a shared reference, so the row outlives a rebuild by the host during Extension and
    // can still be looked up afterwards.
    const SheetRow row = m_sheet->ListItems(pos);
    // Removed before reading, so an empty or failed result also leaves the row marked as read.
    m_sheet->RemoveItem(pos + 1);
    const QString path = RealPath(pos);
    QStringList files;
    QStringList folders;
    if (path.startsWith(QLatin1Char('/'))) {
        // Errors leave the lists empty: an unreadable folder simply has no children.
        StdModul::ListFolder(path, m_filesShown ? &files : nullptr, &folders, QStringLiteral("*.*"));
    } else {
        Q_EMIT Extension(path, m_filesShown ? &files : nullptr, folders);
    }
    // The host may have rebuilt the tree in the event.
    if (m_sheet->GetPosition(row.get()) != pos)
        return true;
    const qint16 indent = row->Indent;
    // Each folder takes two positions, each file one. For a row at 3 with folders A and B and file
    // f: A goes to 4, its placeholder to 5, B to 6, its placeholder to 7, f to 8.
    qint32 at = pos + 1;
    for (const QString& name : std::as_const(folders)) {
        m_sheet->AddItem(name, QStringLiteral("path"), qint16(indent + 1), false, at++);
        m_sheet->AddItem(Placeholder, QString(), qint16(indent + 2), false, at++);
    }
    for (const QString& name : std::as_const(files))
        m_sheet->AddItem(name, QStringLiteral("file"), qint16(indent + 1), false, at++);
    return true;
}

// Returns 0 when the row has no children. With indents 0, 1, 2, 1, 0 and pos 1 the result is 4:
// row 3 is too deep to count, and row 5 ends the subtree.
qint32 vuskFileSelect::LastDirectChild(qint32 pos) const
{
    const SheetRow row = m_sheet->ListItems(pos);
    if (!row)
        return 0;
    qint32 last = 0;
    for (qint32 p = pos + 1; p <= m_sheet->Count(); ++p) {
        const qint16 indent = m_sheet->ListItems(p)->Indent;
        if (indent <= row->Indent)
            break;
        if (indent == row->Indent + 1)
            last = p;
    }
    return last;
}

// Reads the row but leaves its Expanded flag alone; eventFilter sets that itself after calling
// this.
void vuskFileSelect::onExpand(qint32 pos)
{
    if (pos <= 0 || pos >= m_sheet->Count())
        return;
    StdModul::SetReadyCursor(false);
    const bool redraw = m_sheet->Redraw();
    m_sheet->setRedraw(false);
    OpenRow(pos);
    const qint32 last = LastDirectChild(pos);
    m_sheet->setRedraw(redraw);
    // The last child is scrolled in first and the row itself second, so the row wins when both do
    // not fit.
    if (last > 0)
        m_sheet->EnsureVisible(last);
    m_sheet->EnsureVisible(pos);
    StdModul::SetReadyCursor(true);
}

void vuskFileSelect::onSelectionChanged()
{
    const qint32 pos = m_sheet->SelectedIndex();
    if (pos <= 0)
        return;
    const QString path = ShownPath(pos);
    // With files hidden a folder is the thing to pick, so it is reported through Click as well.
    if (m_filesShown && !IsFileRow(pos))
        Q_EMIT ClickPath(path);
    else
        Q_EMIT Click(path);
}

void vuskFileSelect::onDblClick()
{
    const qint32 pos = m_sheet->SelectedIndex();
    const SheetRow row = m_sheet->ListItems(pos);
    if (!row)
        return;
    if (!IsFileRow(pos)) {
        const bool redraw = m_sheet->Redraw();
        m_sheet->setRedraw(false);
        OpenRow(pos);
        row->Expanded = true;
        m_sheet->setRedraw(redraw);
        return;
    }
    QString file = StdModul::RemoveSeparator(JoinedPath(*row, false, true));
    // The label is replaced by the value name, which is stored as the root's tag: "{Eigene
    // Musik}/Jazz/a.mp3" becomes "{My Music}/Jazz/a.mp3".
    if (file.startsWith(QLatin1Char('{'))) {
        SheetRow root = row;
        while (root->Parent())
            root = root->Parent();
        const qsizetype end = file.indexOf(QLatin1Char('/'));
        file = QLatin1Char('{') + root->Tag + QLatin1Char('}') + (end < 0 ? QString() : file.mid(end));
    }
    Q_EMIT DblClick(file);
}

QString vuskFileSelect::SelectPath(const QString& pfd)
{
    const bool redraw = m_sheet->Redraw();
    m_sheet->setRedraw(false);
    QString rest = pfd;
    qint16 depth = 0;
    qint32 last = 0;
    // Each round matches one tree level and cuts it off the front. With a drive "/", the path
    // "/home/docs" matches "/" at depth 0, leaving "home/docs", then "home" at depth 1, then
    // "docs" at depth 2. The first level without a match ends the loop, and the selection stays on
    // the row reached before.
    while (!rest.isEmpty()) {
        // The rows of this depth below the last match, until the tree climbs above it.
        qint32 match = 0;
        qsizetype length = 0;
        // The second pass, ignoring case, runs only if the exact one found nothing on this level.
        for (Qt::CaseSensitivity cs : {Qt::CaseSensitive, Qt::CaseInsensitive}) {
            for (qint32 p = last + 1; p <= m_sheet->Count(); ++p) {
                const SheetRow row = m_sheet->ListItems(p);
                if (row->Indent < depth)
                    break;
                if (row->Indent != depth)
                    continue;
                // The longest text wins, so a drive mounted at "/media/stick" beats "/" for its own paths.
                const qsizetype l = MatchLength(row->Text(), rest, cs);
                if (l > length) {
                    match = p;
                    length = l;
                }
            }
            if (match > 0)
                break;
        }
        if (match == 0)
            break;
        // Needed besides OpenRow, which returns before selecting when the match is the last row of
        // the sheet.
        m_sheet->setSelectedIndex(match);
        OpenRow(match);
        m_sheet->ListItems(match)->Expanded = true;
        last = match;
        ++depth;
        rest = rest.mid(length);
        while (!rest.isEmpty() && IsSeparator(rest.front()))
            rest.remove(0, 1);
    }
    m_sheet->setRedraw(redraw);
    QString result;
    const qint32 selected = m_sheet->SelectedIndex();
    if (const SheetRow row = m_sheet->ListItems(selected)) {
        // A folder goes to the top so that its contents show below it.
        if (!IsFileRow(selected))
            m_sheet->setTopIndex(selected);
        // Built from the texts, the form in which this method matches roots, so the result can be
        // passed in again.
        result = JoinedPath(*row, false, true);
    }
    m_sheet->Refresh();
    return result;
}

void vuskFileSelect::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_sheet->setGeometry(0, 0, width(), height());
}

bool vuskFileSelect::eventFilter(QObject* watched, QEvent* event)
{
    // The sheet opens a row on Right by itself; an unread row has to be read first, as a click on its
    // expander would.
    if (watched == m_sheet && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const qint32 pos = m_sheet->SelectedIndex();
        if ((key->key() == Qt::Key_Right || key->key() == Qt::Key_Plus) && IsUnread(pos)) {
            onExpand(pos);
            // The row is fetched again, because the host may have rebuilt the tree while it was
            // being read.
            if (const SheetRow row = m_sheet->ListItems(pos); row && !row->Expanded) {
                row->Expanded = true;
                m_sheet->Refresh();
            }
            // Consumed, so the sheet does not act on the same key press a second time.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
