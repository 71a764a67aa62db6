// Drag and drop in both roles. As a source the host decides per drag whether and as what the selected row
// goes out and supplies the data only when a target asks for it. As a target the host answers per mouse
// position whether it takes the data, and the row area marks the place: the row under the mouse, or a line
// between two rows at a tree depth.
//
// Marker invariant: at the end of every drag-over notification at most one marker is shown, the line
// (m_dropLineY >= 0) or the target row (m_dropTargetRow > 0); leaving and dropping remove both.

#include "controls/sheet/SheetSurface.h"
#include "controls/sheet/vuskSheet.h"

#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <QUrl>

#include <cmath>
#include <set>

namespace {

const QString UriList = QStringLiteral("text/uri-list");
const QString PlainText = QStringLiteral("text/plain");

// Drag data whose formats are declared at the start and filled by the host when a target first asks for one.
class SheetDragData : public QMimeData
{
public:
    SheetDragData(QStringList declared, std::function<void(QMimeData*, qint16)> request)
        : m_declared(std::move(declared))
        , m_request(std::move(request))
    {}

    QStringList formats() const override
    {
        QStringList all = m_declared;
        for (const QString& format : QMimeData::formats()) {
            if (!all.contains(format))
                all << format;
        }
        return all;
    }
    bool hasFormat(const QString& mimeType) const override { return formats().contains(mimeType); }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override
    {
        const qint16 format = mimeType == UriList ? 15 : (mimeType == PlainText ? 1 : 0);
        if (format != 0 && m_declared.contains(mimeType) && m_asked.insert(format).second)
            m_request(const_cast<SheetDragData*>(this), format);
        return QMimeData::retrieveData(mimeType, type);
    }

private:
    QStringList m_declared;
    std::function<void(QMimeData*, qint16)> m_request;
    mutable std::set<qint16> m_asked;
};

qint32 effectOf(Qt::DropAction action)
{
    if (action == Qt::CopyAction)
        return 1;
    if (action == Qt::MoveAction)
        return 2;
    return 0;
}

qint32 effectsOf(Qt::DropActions actions)
{
    return (actions & Qt::CopyAction ? 1 : 0) | (actions & Qt::MoveAction ? 2 : 0);
}

// The local files of the data, each followed by CR LF when there are several; "" when none.
QString fileListOf(const QMimeData* data)
{
    QStringList files;
    if (data->hasUrls()) {
        for (const QUrl& url : data->urls()) {
            if (url.isLocalFile())
                files << url.toLocalFile();
        }
    }
    if (files.size() == 1)
        return files.front();
    QString list;
    for (const QString& file : files)
        list += file + QStringLiteral("\r\n");
    return list;
}

} // namespace

// ---- Source.

void vuskSheet::dragCheck(Qt::MouseButtons buttons, double x, double y)
{
    if (!m_enabled || m_dragRunning)
        return;
    if ((std::abs(m_pressX - x) <= 50 && std::abs(m_pressY - y) <= 50) || buttons != Qt::LeftButton)
        return;
    const SheetRow row = Selected();
    if (!row)
        return;
    m_dragKind = 0;
    Q_EMIT DragCheck(row, m_dragKind);
    if (m_dragKind > 0)
        startDrag();
}

void vuskSheet::startDrag()
{
    QStringList declared;
    if (m_dragKind == 15 || m_dragKind == 16)
        declared << UriList;
    if (m_dragKind == 16 || m_dragKind == 1)
        declared << PlainText;
    qint32 allowed = 3;
    Q_EMIT DragAllowedEffects(allowed);
    Qt::DropActions actions;
    if (allowed & 1)
        actions |= Qt::CopyAction;
    if (allowed & 2)
        actions |= Qt::MoveAction;

    QPointer<QDrag> drag = new QDrag(m_picture1);
    drag->setMimeData(
        new SheetDragData(declared, [this](QMimeData* mime, qint16 format) { Q_EMIT DragRequest(mime, format); }));
    m_dragRunning = true;
    const Qt::DropAction result = m_dragStarter ? m_dragStarter(*drag, actions) : drag->exec(actions);
    m_dragRunning = false;
    if (drag)
        drag->deleteLater();
    Q_EMIT DragComplete(effectOf(result));
}

// ---- Target.

bool vuskSheet::dropEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        // A new drag starts without the place of the one before.
        if (event->type() == QEvent::DragEnter) {
            m_dropBefore = 0;
            m_dropIndent = 0;
        }
        const qint32 effect = dragOver(drag->mimeData(), drag->position().x() * m_tppX, drag->position().y() * m_tppY);
        if (effect == 0) {
            drag->setDropAction(Qt::IgnoreAction);
            // Entering is always taken, so the moves that follow are heard.
            drag->setAccepted(event->type() == QEvent::DragEnter);
            return true;
        }
        const Qt::DropAction proposed = drag->proposedAction();
        if (effect == 3 && (proposed == Qt::CopyAction || proposed == Qt::MoveAction))
            drag->setDropAction(proposed);
        else
            drag->setDropAction(effect & 1 ? Qt::CopyAction : Qt::MoveAction);
        drag->accept();
        return true;
    }
    case QEvent::DragLeave:
        dragLeft();
        return true;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const QMimeData* mime = drop->mimeData();
        qint32 eff = m_acceptedEffect & effectsOf(drop->possibleActions());
        const QString files = fileListOf(mime);
        if (!files.isEmpty())
            Q_EMIT DropFile(files, eff, m_dropTargetRow, m_dropBefore, m_dropIndent);
        else if (mime->hasFormat(PlainText))
            Q_EMIT DropText(mime->text(), eff, m_dropTargetRow, m_dropBefore, m_dropIndent);
        else
            eff = 0;
        m_dropTargetRow = 0;
        m_dropLineY = -1;
        Refresh();
        if (eff & 1)
            drop->setDropAction(Qt::CopyAction);
        else if (eff & 2)
            drop->setDropAction(Qt::MoveAction);
        drop->setAccepted(eff != 0);
        return true;
    }
    default:
        return false;
    }
}

void vuskSheet::dragLeft()
{
    m_dropLineY = -1;
    m_dropTargetRow = 0;
    Refresh();
}

qint32 vuskSheet::dragOver(const QMimeData* mime, double x, double y)
{
    m_dropFlags = 0;
    const qint32 posdrop = DropRowAtY(static_cast<qint32>(std::nearbyint(y)));
    qint32 line = -1;
    qint16 posindent = 0;
    qint32 posbefore = 0;
    const bool near = FindDropGap(x, y, line, posindent, posbefore);
    const QString files = fileListOf(mime);
    if (!files.isEmpty()) {
        qint32 dropeffect = 0;
        Q_EMIT DropFileEnabled(files, dropeffect, posdrop, posbefore, posindent);
        m_dropFlags |= dropeffect;
    }
    // Only real text: Qt also reports a file list as text.
    if (mime->hasFormat(PlainText)) {
        qint32 dropeffect = 0;
        Q_EMIT DropTextEnabled(mime->text(), dropeffect, posdrop, posbefore, posindent);
        m_dropFlags |= dropeffect;
    }
    m_acceptedEffect = m_dropFlags & 3;

    if ((m_dropFlags & 64) && near) {
        if ((m_dropFlags & 128) == 0)
            posindent = 0;
        eraseDropLine();
        m_dropLineY = line;
        m_dropBefore = posbefore;
        m_dropIndent = posindent;
        {
            SheetCanvas canvas(*m_picture1);
            canvas.FillBox(m_leftMargin + posindent * 300,
                           m_dropLineY - pixelsY(1),
                           m_picture1->ScaleWidth() - 100,
                           m_dropLineY,
                           Qt::black);
        }
        m_picture1->update();
        repaintDropTarget();
        m_dropTargetRow = 0;
    } else if (m_dropLineY >= 0) {
        eraseDropLine();
        m_dropLineY = -1;
    }

    if ((m_dropFlags & 32) && m_dropLineY == -1) {
        m_dropBefore = 0;
        m_dropIndent = 0;
        if (posdrop == 0 && m_dropTargetRow > 0) {
            repaintDropTarget();
            m_dropTargetRow = 0;
        }
        if (posdrop != m_dropTargetRow) {
            repaintDropTarget();
            m_dropTargetRow = posdrop;
            RefreshItem(posdrop, 2);
        }
    } else if (m_dropTargetRow > 0) {
        repaintDropTarget();
        m_dropTargetRow = 0;
    }
    return m_acceptedEffect;
}

void vuskSheet::eraseDropLine()
{
    if (m_dropLineY < 0)
        return;
    SheetCanvas(*m_picture1)
        .FillBox(0, m_dropLineY - pixelsY(1), m_picture1->ScaleWidth(), m_dropLineY, QColor(255, 255, 255));
    m_picture1->update();
}

// The target row in its normal look again.
void vuskSheet::repaintDropTarget()
{
    if (const SheetRow row = ListItems(m_dropTargetRow))
        RefreshItem(m_dropTargetRow, row->Selected ? 1 : 0);
}

qint32 vuskSheet::DropRowAtY(qint32 y) const
{
    qint32 found = 0;
    for (const SheetRow& row : m_bandRows) {
        if (row->y1() < 0 || y < row->y1() || y > row->y2())
            continue;
        const qint32 pos = GetPosition(row.get());
        if (pos > 0 && (found == 0 || pos < found))
            found = pos;
    }
    return found;
}

bool vuskSheet::IsNearGap(double dy) const
{
    return -pixelsY(3) <= dy && dy <= pixelsY(3);
}

// The gaps are the tops of the rows in view and an estimated edge below the last row in view.
bool vuskSheet::FindDropGap(double x, double y, qint32& line, qint16& indent, qint32& before) const
{
    indent = 0;
    before = 0;
    if (m_rows.empty())
        return false;
    qint32 lastTop = 0;
    // The rows with a band, in list order.
    for (const SheetRow& row : m_bandRows) {
        if (row->y1() < 0 || GetPosition(row.get()) == 0)
            continue;
        lastTop = row->y1();
        if (IsNearGap(y - row->y1())) {
            line = row->y1();
            before = row->Index;
            indent = DropIndentAt(before, x);
            return true;
        }
    }
    line = static_cast<qint32>(std::nearbyint(lastTop + m_lineHeight + pixelsY(3)));
    if (IsNearGap(y - line)) {
        before = Count() + 1;
        indent = DropIndentAt(before, x);
        return true;
    }
    return false;
}

// Follows the mouse in 300-twip steps, never shallower than the row below the gap and never deeper than one
// level below the row above it (only as deep as that row when it is a "..." placeholder).
qint16 vuskSheet::DropIndentAt(qint32 before, double x) const
{
    qint32 d = before <= Count() ? m_rows[before - 1]->Indent : 0;
    if (before > 1) {
        const SheetData& above = *m_rows[before - 2];
        const qint32 p = above.Indent - (above.Text() == QLatin1String("...") ? 1 : 0);
        if (p >= d) {
            d = std::max(d, static_cast<qint32>(std::floor((x - m_leftMargin) / 300)));
            d = std::min(d, p + 1);
        }
    }
    return static_cast<qint16>(d);
}
