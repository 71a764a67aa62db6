#include "SheetInput.h"

#include "support/TempDir.h"

#include <QDrag>
#include <QMimeData>
#include <QUrl>

namespace {

constexpr qint32 Px = 15;
constexpr qint32 InText = 2000;

// Drags sent to the row area as the window system sends them, and a host answering from a table.
class SheetDropTest : public SheetInputTest
{
protected:
    void SetUp() override
    {
        SheetInputTest::SetUp();
        auto enabled = [this](const char* name) {
            return [this, name](const QString& what, qint32& effect, qint32 drop, qint32 before, qint16 indent) {
                log << QStringLiteral("%1(%2,%3,%4,%5,%6)")
                           .arg(QString::fromLatin1(name), what)
                           .arg(effect)
                           .arg(drop)
                           .arg(before)
                           .arg(indent);
                // At the drop the host leaves the effect it is given.
                if (QByteArray(name).endsWith("Enabled"))
                    effect = QByteArray(name).startsWith("DropFile") ? fileAnswer : textAnswer;
            };
        };
        QObject::connect(sheet.get(), &vuskSheet::DropFileEnabled, enabled("DropFileEnabled"));
        QObject::connect(sheet.get(), &vuskSheet::DropTextEnabled, enabled("DropTextEnabled"));
        QObject::connect(sheet.get(), &vuskSheet::DropFile, enabled("DropFile"));
        QObject::connect(sheet.get(), &vuskSheet::DropText, enabled("DropText"));
        sheet->setFlags(QStringLiteral("singleselect"));
    }

    static std::unique_ptr<QMimeData> data(const QStringList& files, const QString& text = QString())
    {
        auto mime = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const QString& file : files)
            urls << QUrl::fromLocalFile(file);
        if (!urls.isEmpty())
            mime->setUrls(urls);
        if (!text.isNull())
            mime->setText(text);
        return mime;
    }
    // Sends a drag event at twips (x, y); answers whether the row area accepted it and with which action.
    Qt::DropAction send(QEvent::Type type, const QMimeData* mime, double x, double y)
    {
        const QPoint at = SheetInputTest::at(x, y);
        const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
        if (type == QEvent::Drop) {
            QDropEvent drop(at, actions, mime, Qt::LeftButton, {});
            QApplication::sendEvent(sheet->Picture1(), &drop);
            return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
        }
        if (type == QEvent::DragLeave) {
            QDragLeaveEvent leave;
            QApplication::sendEvent(sheet->Picture1(), &leave);
            return Qt::IgnoreAction;
        }
        std::unique_ptr<QDragMoveEvent> move;
        if (type == QEvent::DragEnter)
            move = std::make_unique<QDragEnterEvent>(at, actions, mime, Qt::LeftButton, Qt::KeyboardModifiers());
        else
            move = std::make_unique<QDragMoveEvent>(at, actions, mime, Qt::LeftButton, Qt::KeyboardModifiers());
        QApplication::sendEvent(sheet->Picture1(), move.get());
        return move->isAccepted() ? move->dropAction() : Qt::IgnoreAction;
    }
    qint32 topOf(qint32 pos) const { return sheet->ListItems(pos)->y1(); }

    qint32 fileAnswer = 0;
    qint32 textAnswer = 0;
};

TEST_F(SheetDropTest, FilesAndTextAreOfferedToTheHost)
{
    addTree({0, 0, 0});
    TempDir dir;
    const QString a = dir.path() + QStringLiteral("/a.txt");
    const QString b = dir.path() + QStringLiteral("/b ü.txt");
    const qint32 y = middleOf(2);

    const struct
    {
        QStringList files;
        QString text;
        qint32 fileAnswer;
        qint32 textAnswer;
        const char* over;
        Qt::DropAction action;
        const char* drop;
    } cases[] = {
        {{a, b},
         QString(),
         1,
         0,
         "DropFileEnabled(A\r\nB\r\n,0,2,0,0)",
         Qt::CopyAction,
         "DropFile(A\r\nB\r\n,1,0,0,0)"},
        {{a}, QString(), 2, 0, "DropFileEnabled(A,0,2,0,0)", Qt::MoveAction, "DropFile(A,2,0,0,0)"},
        // Files and text: both asked, files first, answers ORed; the drop gives the files only.
        {{a},
         QStringLiteral("Name"),
         0,
         1,
         "DropFileEnabled(A,0,2,0,0) DropTextEnabled(Name,0,2,0,0)",
         Qt::CopyAction,
         "DropFile(A,1,0,0,0)"},
        {{}, QStringLiteral("Name"), 0, 1, "DropTextEnabled(Name,0,2,0,0)", Qt::CopyAction, "DropText(Name,1,0,0,0)"},
        // Refused by both: effect 0 is reported at the drop.
        {{a},
         QStringLiteral("Name"),
         0,
         0,
         "DropFileEnabled(A,0,2,0,0) DropTextEnabled(Name,0,2,0,0)",
         Qt::IgnoreAction,
         "DropFile(A,0,0,0,0)"},
    };
    for (const auto& c : cases) {
        fileAnswer = c.fileAnswer;
        textAnswer = c.textAnswer;
        const auto mime = data(c.files, c.text);
        auto named = [&](QString events) {
            return events.replace(a, QStringLiteral("A")).replace(b, QStringLiteral("B"));
        };
        events();
        send(QEvent::DragEnter, mime.get(), InText, y);
        EXPECT_EQ(named(events()), QString::fromLatin1(c.over)) << c.over;
        EXPECT_EQ(send(QEvent::DragMove, mime.get(), InText, y), c.action) << c.over;
        events();
        EXPECT_EQ(send(QEvent::Drop, mime.get(), InText, y), c.action) << c.over;
        // The host's effect at the drop is what it was asked with (the accepted one, narrowed by the source).
        const QString dropped = named(events());
        EXPECT_EQ(dropped, QString::fromLatin1(c.drop)) << c.over;
    }
}

TEST_F(SheetDropTest, MarkersFollowTheHostsAnswer)
{
    sheet->setColumns(QStringLiteral("Name:*"));
    sheet->setLeftMargin(300);
    addTree({0, 1, 1, 0});
    const auto mime = data({}, QStringLiteral("Eintrag"));
    const QColor target(160, 160, 160);

    // 33: the row under the mouse in the drop-target look; moving on restores it; the drop names that row.
    textAnswer = 33;
    send(QEvent::DragEnter, mime.get(), InText, middleOf(2));
    EXPECT_EQ(pixel(4000, middleOf(2)), target);
    SaveScreenshot(sheet.get(), QStringLiteral("sheet-drop-row"));
    send(QEvent::DragMove, mime.get(), InText, middleOf(3));
    EXPECT_NE(pixel(4000, middleOf(2)), target);
    EXPECT_EQ(pixel(4000, middleOf(3)), target);
    events();
    send(QEvent::Drop, mime.get(), InText, middleOf(3));
    EXPECT_EQ(events(), QStringLiteral("DropText(Eintrag,1,3,0,0)"));
    EXPECT_NE(pixel(4000, middleOf(3)), target);

    // 65 within 3 px of a row's top: a black line there, and the drop reports that row as posbefore.
    textAnswer = 65;
    send(QEvent::DragEnter, mime.get(), InText, topOf(3) + 2 * Px);
    EXPECT_EQ(pixel(4000, topOf(3)), QColor(0, 0, 0));
    EXPECT_EQ(pixel(4000, topOf(3) - Px), QColor(0, 0, 0));
    EXPECT_NE(pixel(200, topOf(3)), QColor(0, 0, 0)) << "the line starts at the left margin";
    SaveScreenshot(sheet.get(), QStringLiteral("sheet-drop-line"));
    // Away from any gap the line goes.
    send(QEvent::DragMove, mime.get(), InText, middleOf(3));
    EXPECT_NE(pixel(4000, topOf(3)), QColor(0, 0, 0));
    send(QEvent::DragMove, mime.get(), InText, topOf(3) - 2 * Px);
    events();
    send(QEvent::Drop, mime.get(), InText, topOf(3) - 2 * Px);
    EXPECT_EQ(events(), QStringLiteral("DropText(Eintrag,1,0,3,0)"));

    // 64 + 128 + 1: the depth follows the mouse in 300-twip steps, between the row below and one deeper than
    // the row above.
    textAnswer = 64 + 128 + 1;
    const struct
    {
        qint32 before;
        qint32 x;
        qint16 indent;
    } depths[] = {
        {2, 100, 1},  // row 2 is at depth 1: never shallower
        {2, 1000, 1}, // row 1 at depth 0: at most depth 1
        {4, 300, 0},
        {4, 650, 1},
        {4, 1000, 2}, // row 3 at depth 1: at most depth 2
        {4, 3000, 2},
    };
    for (const auto& d : depths) {
        send(QEvent::DragEnter, mime.get(), d.x, topOf(d.before));
        events();
        send(QEvent::Drop, mime.get(), d.x, topOf(d.before));
        EXPECT_EQ(events(), QStringLiteral("DropText(Eintrag,1,0,%1,%2)").arg(d.before).arg(d.indent)) << d.x;
    }
    // Below the last row in view: after all rows.
    const qint32 below = topOf(4) + sheet->LineHeight() + 3 * Px;
    send(QEvent::DragEnter, mime.get(), InText, below);
    events();
    send(QEvent::Drop, mime.get(), InText, below);
    EXPECT_EQ(events(), QStringLiteral("DropText(Eintrag,1,0,5,1)"));

    // Leaving removes every marker; a new drag does not report the place of the one before.
    textAnswer = 65;
    send(QEvent::DragEnter, mime.get(), InText, topOf(2));
    send(QEvent::DragLeave, mime.get(), 0, 0);
    EXPECT_NE(pixel(4000, topOf(2)), QColor(0, 0, 0));
    textAnswer = 1;
    send(QEvent::DragEnter, mime.get(), InText, middleOf(2));
    events();
    send(QEvent::Drop, mime.get(), InText, middleOf(2));
    EXPECT_EQ(events(), QStringLiteral("DropText(Eintrag,1,0,0,0)"));
}

TEST_F(SheetInputTest, DragOutOfTheList)
{
    sheet->setFlags(QStringLiteral("singleselect"));
    addTree({0, 0});
    TempDir dir;
    const QString file = dir.path() + QStringLiteral("/r1.txt");
    qint16 kind = 16;
    qint32 narrowed = 3;
    QObject::connect(sheet.get(), &vuskSheet::DragCheck, [&](const SheetRow& row, qint16& dragtype) {
        log << QStringLiteral("DragCheck(%1)").arg(row->Text());
        dragtype = kind;
    });
    QObject::connect(sheet.get(), &vuskSheet::DragAllowedEffects, [&](qint32& effects) { effects = narrowed; });
    QObject::connect(sheet.get(), &vuskSheet::DragRequest, [&](QMimeData* data, qint16 format) {
        log << QStringLiteral("DragRequest(%1)").arg(format);
        if (format == 1)
            data->setText(QStringLiteral("r1"));
        if (format == 15)
            data->setUrls({QUrl::fromLocalFile(file)});
    });
    QObject::connect(sheet.get(), &vuskSheet::DragComplete, [this](qint32 effect) { note("DragComplete", {effect}); });
    // The drop target: looks at the formats, reads them twice (the host is asked once), takes a copy.
    QStringList seen;
    sheet->setDragStarter([&](QDrag& drag, Qt::DropActions allowed) {
        const QMimeData* data = drag.mimeData();
        seen << data->formats().join(QLatin1Char(' ')) << QString::number(int(allowed));
        for (int twice = 0; twice < 2; ++twice) {
            if (data->hasText())
                seen << data->text();
            if (data->hasUrls())
                seen << data->urls().value(0).toLocalFile();
        }
        return Qt::CopyAction;
    });

    const qint32 y = middleOf(1);
    auto dragFrom = [&](qint32 dx, Qt::MouseButton button = Qt::LeftButton) {
        seen.clear();
        events();
        QTest::mousePress(sheet->Picture1(), button, {}, at(InText, y));
        QTest::mouseMove(sheet->Picture1(), at(InText + dx, y));
        // A drag that ran took the release into its own loop: the row area does not see it.
        const bool dragged = log.join(QLatin1Char(' ')).contains(QLatin1String("DragComplete"));
        QTest::mouseRelease(
            dragged ? static_cast<QWidget*>(sheet->P_Header()) : sheet->Picture1(), button, {}, at(InText + dx, y));
        return events();
    };
    // 3 px (45 twips) is no drag yet; 4 px is. Files and text: declared empty, filled on request.
    EXPECT_EQ(dragFrom(3 * Px), QStringLiteral("Click"));
    EXPECT_EQ(dragFrom(4 * Px), QStringLiteral("DragCheck(r1) DragRequest(1) DragRequest(15) DragComplete(1)"));
    EXPECT_EQ(seen.join(QLatin1Char('|')), QStringLiteral("text/uri-list text/plain|3|r1|%1|r1|%1").arg(file));

    // The host narrows the effects; a text drag declares only text.
    kind = 1;
    narrowed = 1;
    dragFrom(4 * Px);
    EXPECT_EQ(seen.mid(0, 3).join(QLatin1Char('|')), QStringLiteral("text/plain|1|r1"));
    // Dragtype 0 starts nothing; the right button never drags.
    kind = 0;
    EXPECT_EQ(dragFrom(10 * Px), QStringLiteral("DragCheck(r1) Click"));
    kind = 16;
    EXPECT_EQ(dragFrom(10 * Px, Qt::RightButton), QStringLiteral("ContextMenu(1)"));
}

} // namespace
