#pragma once

// The main window with one configuration of a computer A, its exchange folder that a computer B fills by
// a real run, and the mouse on the list as a person uses it.
#include "AppFixture.h"

#include "RunComputer.h"
#include "WindowInput.h"
#include "app/SyncControl.h"
#include "app/SyncForm.h"
#include "controls/sheet/SheetSurface.h"
#include "controls/sheet/vuskSheet.h"
#include "core/vuskSync_Item.h"

#include <QTest>

// The items of a configuration file as it reads back: key, full path and ", scan" for a scanned folder.
inline QStringList configured(const QString& file)
{
    SyncDocument doc;
    doc.Load(file);
    QStringList items;
    for (vuskSync_ItemPtr item = doc.RootItem; SyncDocument::GetNext(item);)
        items << item->Key + QLatin1Char('=') + item->FullFilename() +
                     (item->flags == SyncItemFlag::Scan ? QStringLiteral(", scan") : QString());
    return items;
}

inline QByteArray fileBytes(const QString& file)
{
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

struct ConfigWindow
{
    AppWorld world;
    QString exchange = world.root.file(QStringLiteral("exchange")) + QLatin1Char('/');
    QString docs = world.root.file(QStringLiteral("a/docs"));
    QString config = world.root.file(QStringLiteral("a/Büro.sync"));
    SyncForm form;
    SyncControl& control = *form.SyncControl1;
    vuskSheet& sheet = *control.vuskSheet1;

    ConfigWindow()
    {
        QDir().mkpath(exchange);
        QDir().mkpath(docs);
        EXPECT_FALSE(form.FormLoad().has_value());
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
    }

    // An exchange configuration of A without items; header lines are added as they stand.
    void writeConfig(const QString& header = {}, const QString& items = {}, bool defineDocs = true) const
    {
        const QString text =
            QStringLiteral("Name=Büro\r\nType=pellvar\r\nSyncFolder=") + exchange +
            QStringLiteral("\r\nFilePattern=[SUBPATH][FILE][EXT]\r\nReconnect=1/0\r\n") + header +
            (defineDocs ? QStringLiteral("\r\n$Docs=") + docs + QStringLiteral("\r\n") : QStringLiteral("\r\n")) +
            QStringLiteral("\r\n") + items;
        QFile out(config);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(TextFile::encode(text));
    }

    // B puts files into the exchange folder by a run of its own.
    void runB(const QStringList& files)
    {
        RunComputer b(world.root, QStringLiteral("b"), exchange);
        for (const QString& file : files)
            b.write(file, file.toUtf8() + "\n");
        b.run();
        ASSERT_TRUE(b.recorder.errors.isEmpty()) << b.recorder.events.join(u'\n').toStdString();
    }

    qint32 rowOf(const QString& text, qint32 from = 1) const
    {
        for (qint32 i = from; i <= sheet.Count(); ++i) {
            if (SyncControl::CellText(sheet.ListItems(i)->Text(), 1) == text)
                return i;
        }
        ADD_FAILURE() << "no row " << text.toStdString();
        return 0;
    }
    SheetRow row(const QString& text) const { return sheet.ListItems(rowOf(text)); }
    qint16 checkOf(const QString& text) const { return row(text)->CheckState; }

    // Layout first, so the rows have their bands.
    void layout() const
    {
        sheet.Refresh();
        QCoreApplication::processEvents();
    }
    QPoint at(double x, double y) const { return QPoint(SheetSurface::px(qint32(x)), SheetSurface::px(qint32(y))); }
    double middleOf(qint32 pos) const
    {
        const SheetRow r = sheet.ListItems(pos);
        return (r->y1() + r->y2()) / 2.0;
    }
    double indentX(qint32 pos) const { return sheet.LeftMargin() + sheet.ListItems(pos)->Indent * 300; }
    void press(double x, double y, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers m = {}) const
    {
        QTest::mousePress(sheet.Picture1(), button, m, at(x, y));
        QTest::mouseRelease(sheet.Picture1(), button, m, at(x, y));
    }
    // The check box of a row, the expander in front of it, the text of it.
    void clickBox(const QString& text)
    {
        layout();
        const qint32 pos = rowOf(text);
        press(indentX(pos) + 80, middleOf(pos));
    }
    void open(const QString& text)
    {
        layout();
        const qint32 pos = rowOf(text);
        if (!sheet.ListItems(pos)->Expanded)
            press(indentX(pos) - 120, middleOf(pos));
    }
    void select(const QString& text, Qt::KeyboardModifiers m = {})
    {
        layout();
        const qint32 pos = rowOf(text);
        press(indentX(pos) + 600, middleOf(pos), Qt::LeftButton, m);
    }
    // A drawn button of the page, by its command word.
    void clickButton(const QString& word)
    {
        layout();
        for (const QString& area : sheet.ClickAreas()) {
            if (area.section(QLatin1Char('/'), 3) != word)
                continue;
            const double x0 = area.section(QLatin1Char('/'), 0, 0).toDouble();
            const double x1 = area.section(QLatin1Char('/'), 1, 1).toDouble();
            const double top = area.section(QLatin1Char('/'), 2, 2).toDouble();
            QTest::mouseClick(sheet.Picture1(), Qt::LeftButton, {}, at((x0 + x1) / 2, top + 100));
            return;
        }
        ADD_FAILURE() << "no button " << word.toStdString() << " among " << sheet.ClickAreas().join(u' ').toStdString();
    }
    // The rows as "indent|check|text" lines.
    QStringList tree() const
    {
        QStringList rows;
        for (qint32 i = 1; i <= sheet.Count(); ++i) {
            const SheetRow r = sheet.ListItems(i);
            rows << QString::number(r->Indent) + QLatin1Char('|') + QString::number(r->CheckState) + QLatin1Char('|') +
                        SyncControl::CellText(r->Text(), 1);
        }
        return rows;
    }
};
