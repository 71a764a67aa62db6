#pragma once

#include "SheetFixture.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <ostream>

inline std::ostream& operator<<(std::ostream& os, const QString& text)
{
    return os << text.toStdString();
}

// A sheet driven by Qt Test mouse and key events, with the signals it raises written to a log as
// "Name(arg,arg)" in the order raised.
class SheetInputTest : public SheetTest
{
protected:
    void SetUp() override
    {
        SheetTest::SetUp();
        vuskSheet* s = sheet.get();
        QObject::connect(s, &vuskSheet::Click, [this] { log << QStringLiteral("Click"); });
        QObject::connect(s, &vuskSheet::DblClick, [this](qint32 r, qint16 c) { note("DblClick", {r, c}); });
        QObject::connect(s, &vuskSheet::Checked, [this](qint32 r, qint16 pre, qint16& state) {
            note("Checked", {r, pre, state});
            if (onChecked)
                onChecked(state);
        });
        QObject::connect(s, &vuskSheet::SetCheck, [this](qint32 r, qint16 c, bool& enable) {
            note("SetCheck", {r, c, enable ? 1 : 0});
        });
        QObject::connect(s, &vuskSheet::SetEval, [this](qint32 r, qint16 v) { note("SetEval", {r, v}); });
        QObject::connect(s, &vuskSheet::expand, [this](qint32 r) { note("expand", {r}); });
        QObject::connect(s, &vuskSheet::ContextMenu, [this](qint32 r) { note("ContextMenu", {r}); });
        QObject::connect(s, &vuskSheet::DropDownMenu, [this](qint32 r) { note("DropDownMenu", {r}); });
        QObject::connect(s, &vuskSheet::ClickCol, [this](qint16 c) { note("ClickCol", {c}); });
        QObject::connect(s, &vuskSheet::DeletePressed, [this] { log << QStringLiteral("DeletePressed"); });
        QObject::connect(
            s, &vuskSheet::Menu, [this](const QString& cmd) { log << QStringLiteral("Menu(%1)").arg(cmd); });
        QObject::connect(s, &vuskSheet::IsEditable, [this](qint32& r, qint16& c, bool& enable) {
            note("IsEditable", {r, c});
            if (onIsEditable)
                onIsEditable(r, c, enable);
        });
        QObject::connect(s, &vuskSheet::EditStarted, [this] { log << QStringLiteral("EditStarted"); });
        QObject::connect(s, &vuskSheet::EditSaved, [this] { log << QStringLiteral("EditSaved"); });
        QObject::connect(s, &vuskSheet::EditCancelled, [this] { log << QStringLiteral("EditCancelled"); });
        QObject::connect(
            s, &vuskSheet::DropTreeEdit, [this](const QString& txt, qint16 ind, qint32 p, qint32 x, qint32 y) {
                log << QStringLiteral("DropTreeEdit(%1,%2,%3)").arg(txt).arg(ind).arg(p);
                dropX = x;
                dropY = y;
            });
        QObject::connect(s, &vuskSheet::ShowLightEdit, [this](qint32, qint16& modus) { modus = lightEditModus; });
    }

    // Presses left without their release (right presses, drags) must not hold the buttons for later tests.
    void TearDown() override
    {
        for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
            if (QTestPrivate::qtestMouseButtons & b)
                QTest::mouseRelease(sheet->P_Header(), b);
        }
        SheetTest::TearDown();
    }

    void note(const char* name, std::initializer_list<int> args)
    {
        QStringList parts;
        for (int a : args)
            parts << QString::number(a);
        log << QStringLiteral("%1(%2)").arg(QString::fromLatin1(name), parts.join(QLatin1Char(',')));
    }
    // The log since the last call, joined by blanks.
    QString events()
    {
        const QString out = log.join(QLatin1Char(' '));
        log.clear();
        return out;
    }

    // A point of the row area in pixels from twips.
    static QPoint at(double x, double y) { return QPoint(SheetSurface::px(qint32(x)), SheetSurface::px(qint32(y))); }
    // The vertical middle of a row's band (twips).
    qint32 middleOf(qint32 pos) const
    {
        const SheetRow row = sheet->ListItems(pos);
        return (row->y1() + row->y2()) / 2;
    }
    // Just below the last row.
    qint32 belowRows() const
    {
        const SheetRow row = sheet->ListItems(sheet->Count());
        return row ? row->y2() + 100 : 200;
    }

    void press(double x, double y, Qt::KeyboardModifiers m = {}, Qt::MouseButton b = Qt::LeftButton)
    {
        QTest::mousePress(sheet->Picture1(), b, m, at(x, y));
    }
    void release(double x, double y, Qt::KeyboardModifiers m = {}, Qt::MouseButton b = Qt::LeftButton)
    {
        QTest::mouseRelease(sheet->Picture1(), b, m, at(x, y));
    }
    void click(double x, double y, Qt::KeyboardModifiers m = {})
    {
        press(x, y, m);
        release(x, y, m);
    }
    // Press, release, then the second press as the window system delivers it (the double click), release.
    void doubleClick(double x, double y)
    {
        click(x, y);
        QTest::mouseDClick(sheet->Picture1(), Qt::LeftButton, {}, at(x, y));
        release(x, y);
    }

    // A key to whatever has the focus in the sheet's window, as the keyboard would send it.
    void key(Qt::Key k, Qt::KeyboardModifiers m = {}, const QString& text = QString())
    {
        QWidget* target = sheet->focusWidget() ? sheet->focusWidget() : sheet.get();
        QTest::sendKeyEvent(QTest::Click, target, k, text.isNull() ? keyText(k) : text, m);
    }
    void type(const QString& text)
    {
        for (QChar c : text)
            key(Qt::Key(c.toUpper().unicode()), {}, QString(c));
    }
    static QString keyText(Qt::Key k)
    {
        if (k == Qt::Key_Return)
            return QStringLiteral("\r");
        if (k == Qt::Key_Escape)
            return QStringLiteral("\x1b");
        return QString();
    }

    // Positions of the rows with the flag, in order, joined by ",".
    QString rowsWith(bool SheetData::*flag) const
    {
        QStringList out;
        for (qint32 i = 1; i <= sheet->Count(); ++i) {
            if ((*sheet->ListItems(i)).*flag)
                out << QString::number(i);
        }
        return out.join(QLatin1Char(','));
    }
    QString selectedRows() const { return rowsWith(&SheetData::Selected); }

    QStringList log;
    std::function<void(qint16& state)> onChecked;
    std::function<void(qint32& row, qint16& col, bool& enable)> onIsEditable;
    qint16 lightEditModus = 3;
    qint32 dropX = 0;
    qint32 dropY = 0;
};
