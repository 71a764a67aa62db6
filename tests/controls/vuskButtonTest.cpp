/*
 * Checks the button's clicks, looks, drawing and keyboard handling by sending it Qt input events
 * and reading State(), Picture() and the Click signal. Host gives the mouse and drawing tests one
 * button in a shown window; the disabled and dialog tests build their own windows with several
 * controls. Pictures are probed pixel by pixel or compared with that of another button, which
 * relies on both using the same pinned font. Hosts park the pointer at (0, 0) when they end, since
 * its position affects the look.
 */
#include "controls/vuskButton.h"
#include "Pixels.h"
#include "support/Screenshot.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const QColor White(255, 255, 255);

// A fixed font and size make caption pixels comparable between buttons, whatever the application's
// default is.
QFont pinnedFont()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(8.25);
    return font;
}

// A window holding a text box that has the focus and one button of 90 x 25 pixels at (20, 20), and what the
// button reported.
struct Host
{
    QWidget window;
    QLineEdit* edit = new QLineEdit(&window);
    vuskButton* button = new vuskButton(&window);
    QList<QList<int>> clicks;

    Host()
    {
        window.setFont(pinnedFont());
        window.resize(200, 100);
        window.move(100, 100);
        edit->setGeometry(20, 60, 90, 20);
        button->setGeometry(20, 20, 90, 25);
        button->setCaption(QStringLiteral("Weiter"));
        QObject::connect(button, &vuskButton::Click, [this](int shift, int x, int y) { clicks << QList{shift, x, y}; });
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    ~Host()
    {
        QCursor::setPos(QPoint(0, 0));
        // Lets the pointer move be handled while the button still exists.
        QApplication::processEvents();
    }
    QPoint global(int x, int y) const { return button->mapToGlobal(QPoint(x, y)); }
};

} // namespace

TEST(vuskButton, ReleaseInsideAfterAPressRaisesClickWithShiftAndPoint)
{
    // The first value is a bit mask: Shift 1, Ctrl 2, Alt 4, so Ctrl with Alt gives 6. The point
    // (90, 25) lies one past the last pixel (89, 24) and still counts as inside; x = 95 does not.
    const struct
    {
        const char* name;
        Qt::MouseButton button;
        Qt::KeyboardModifiers modifiers;
        QPoint release;
        QList<QList<int>> expected;
    } cases[] = {
        {"inside", Qt::LeftButton, Qt::ShiftModifier, QPoint(12, 6), {{1, 12, 6}}},
        {"ctrl and alt", Qt::LeftButton, Qt::ControlModifier | Qt::AltModifier, QPoint(3, 3), {{6, 3, 3}}},
        {"on the right and bottom edges", Qt::LeftButton, Qt::NoModifier, QPoint(90, 25), {{0, 90, 25}}},
        {"outside", Qt::LeftButton, Qt::NoModifier, QPoint(95, 10), {}},
        {"right button", Qt::RightButton, Qt::NoModifier, QPoint(12, 6), {}},
    };
    for (const auto& c : cases) {
        Host host;
        QTest::mousePress(host.button, c.button, c.modifiers, QPoint(10, 5));
        // State 0 is the normal look, 1 hovered and 2 pressed; the right button does not press.
        EXPECT_EQ(host.button->State(), c.button == Qt::LeftButton ? 2 : 0) << c.name;
        QTest::mouseRelease(host.button, c.button, c.modifiers, c.release);
        EXPECT_EQ(host.clicks, c.expected) << c.name;
        EXPECT_EQ(host.button->State(), 0) << c.name;
    }
}

TEST(vuskButton, ThePointerLeavingResetsTheLookWithinOneTickAndCancelsThePress)
{
    Host host;
    QTest::mouseMove(host.button, QPoint(10, 10));
    EXPECT_EQ(host.button->State(), 1);
    QTest::mousePress(host.button, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_EQ(host.button->State(), 2);

    // The watch looks every 40 ms; still inside at its next tick, the press stays.
    const auto* watch = host.button->findChild<QTimer*>(QStringLiteral("Timer1"));
    // The timer is looked up by object name; ASSERT stops here on null, before watch is used.
    ASSERT_NE(watch, nullptr);
    EXPECT_EQ(watch->interval(), 40);
    QSignalSpy ticks(watch, &QTimer::timeout);
    ASSERT_TRUE(ticks.wait(10000));
    EXPECT_EQ(host.button->State(), 2);

    // x = 150 is beyond the button's 90 pixels but still over the window, at 170 of its 200.
    QCursor::setPos(host.global(150, 10));
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.button->State() == 0; }, 10000));
    // The temporary host ends with the pointer at (0, 0), so the return inside below starts from
    // outside.
    EXPECT_EQ(host.button->Picture(), [] {
        Host fresh;
        return fresh.button->Picture();
    }());

    // Back inside before the release: the press was given up, so nothing is raised.
    QCursor::setPos(host.global(10, 10));
    QApplication::processEvents();
    QTest::mouseRelease(host.button, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_TRUE(host.clicks.isEmpty());
}

TEST(vuskButton, ShadingOfTheLooksByPixels)
{
    // Rows 1 to 23 carry the shading inside the frame. Hovered runs from light to dark (255 to
    // 133), pressed from dark to light (127 to 249).
    const struct
    {
        const char* name;
        int state;
        bool isDefault;
        int row;
        QColor expected;
    } cases[] = {
        {"normal", 0, false, 1, White},
        {"hovered, first shaded row", 1, false, 1, QColor(255, 255, 255)},
        {"hovered, last shaded row", 1, false, 23, QColor(133, 133, 133)},
        {"pressed, first shaded row", 2, false, 1, QColor(127, 127, 127)},
        {"pressed, last shaded row", 2, false, 23, QColor(249, 249, 249)},
        {"frame", 0, false, 0, QColor(128, 128, 128)},
        {"frame of the default button", 0, true, 0, QColor(0, 0, 0)},
    };
    for (const auto& c : cases) {
        Host host;
        // Without a caption no letter covers the probed pixels.
        host.button->setCaption(QString());
        host.button->setDefault(c.isDefault);
        host.button->setState(c.state);
        const QImage picture = host.button->Picture();
        EXPECT_EQ(picture.pixelColor(45, c.row), c.expected) << c.name;
        // A second column near the left edge shows that the row has the same colour there as in
        // the middle.
        EXPECT_EQ(picture.pixelColor(3, c.row), c.expected) << c.name;
    }
    // The rounded corners show the back colour.
    Host host;
    // The lowest byte is red: 0x0000FF becomes (255, 0, 0).
    host.button->setBackColor(0x0000FF);
    EXPECT_EQ(host.button->Picture().pixelColor(0, 0), QColor(255, 0, 0));
}

TEST(vuskButton, CaptionsAndPictures)
{
    Host plain;
    plain.button->setCaption(QStringLiteral("Weiter"));
    Host marked;
    marked.button->setCaption(QStringLiteral(">Weiter"));
    EXPECT_EQ(marked.button->Picture(), plain.button->Picture());
    EXPECT_EQ(marked.button->caption(), QStringLiteral(">Weiter"));
    const QRect caption(10, 4, 70, 17);
    // Level 0 proves that black ink was drawn; two blank pictures would be equal too.
    EXPECT_EQ(Darkest(plain.button->Picture(), caption), 0);

    // An empty caption with a picture shows the picture in the middle: 16x16 from (37, 4).
    Host iconOnly;
    iconOnly.button->setCaption(QString());
    iconOnly.button->setIcon(QStringLiteral("ok"));
    vuskIcon icons;
    // Centred in 90 x 25: (90 - 16) / 2 = 37 and (25 - 16) / 2 = 4 in whole numbers. The expected
    // image starts white because that is the button's normal shading, and the name ok has to give
    // the same picture as number 24.
    QImage expected(16, 16, QImage::Format_RGB32);
    expected.fill(White);
    icons.Paint(expected, 0, 0, 24, 1);
    const QImage picture = iconOnly.button->Picture();
    EXPECT_EQ(picture.copy(37, 4, 16, 16), expected);
    // Within the copied strip (20, 8) is pixel (20, 12) of the button, left of the picture.
    EXPECT_EQ(picture.copy(0, 4, 37, 16).pixelColor(20, 8), White);
}

TEST(vuskButton, DisabledButtonsAreGreyIgnoreInputAndPassTheFocusOn)
{
    QWidget window;
    window.setFont(pinnedFont());
    auto* before = new QLineEdit(&window);
    auto* button = new vuskButton(&window);
    auto* after = new QLineEdit(&window);
    before->setGeometry(0, 0, 80, 20);
    button->setGeometry(0, 30, 90, 25);
    after->setGeometry(0, 60, 80, 20);
    button->setCaption(QStringLiteral("Weiter"));
    button->setIcon(QStringLiteral("24"));
    int clicks = 0;
    QObject::connect(button, &vuskButton::Click, [&] { ++clicks; });
    window.show();
    window.activateWindow();
    // The focus checks below depend on the window being active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    button->setEnabled(false);
    EXPECT_TRUE(button->isEnabled()); // the widget itself stays able to take the focus
    const QRect caption(30, 4, 55, 17);
    // The darkest caption pixel is the grey 128, so no black ink is left.
    EXPECT_EQ(Darkest(button->Picture(), caption), 128);

    QTest::mouseMove(button, QPoint(10, 10));
    EXPECT_EQ(button->State(), 0);
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(clicks, 0);

    before->setFocus();
    // Tab order follows creation: before, button, after. The button is skipped although
    // isEnabled() is true.
    QTest::keyClick(before, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), after);

    button->setEnabled(true);
    EXPECT_EQ(Darkest(button->Picture(), caption), 0);
    button->setFocus();
    EXPECT_EQ(QApplication::focusWidget(), button);
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(clicks, 1);
}

TEST(vuskButton, EnterPressesTheDefaultButtonAndEscTheCancelButton)
{
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Synchronisieren"));
    dialog.setFont(pinnedFont());
    dialog.resize(300, 110);
    auto* label = new QLabel(QStringLiteral("Sollen die Dateien jetzt abgeglichen werden?"), &dialog);
    label->setGeometry(12, 12, 280, 20);
    auto* edit = new QLineEdit(&dialog);
    edit->setGeometry(12, 38, 276, 22);
    auto* ok = new vuskButton(&dialog);
    ok->setGeometry(100, 72, 90, 25);
    ok->setCaption(QStringLiteral("Ok"));
    ok->setIcon(QStringLiteral("24"));
    ok->setDefault(true);
    auto* cancel = new vuskButton(&dialog);
    cancel->setGeometry(198, 72, 90, 25);
    cancel->setCaption(QStringLiteral("Abbrechen"));
    cancel->setIcon(QStringLiteral("22"));
    // A plain QDialog closes on Esc by itself, so the cancel button has to take the key first.
    cancel->setCancel(true);
    QStringList pressed;
    QObject::connect(ok, &vuskButton::Click, [&](int shift, int x, int y) {
        pressed << QStringLiteral("Ok %1 %2 %3").arg(shift).arg(x).arg(y);
    });
    QObject::connect(cancel, &vuskButton::Click, [&](int shift, int x, int y) {
        pressed << QStringLiteral("Abbrechen %1 %2 %3").arg(shift).arg(x).arg(y);
    });
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    edit->setFocus();

    EXPECT_FALSE(SaveScreenshot(&dialog, QStringLiteral("button-dialog")).isEmpty());
    cancel->setState(1);
    EXPECT_FALSE(SaveScreenshot(&dialog, QStringLiteral("button-dialog-hovered")).isEmpty());
    cancel->setState(0);
    // Return is the main key and Enter the one on the keypad, so both are tried.
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClick(edit, Qt::Key_Enter);
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible()); // Esc went to the cancel button, not to the dialog
    // A focused button takes Enter itself.
    cancel->setFocus();
    QTest::keyClick(cancel, Qt::Key_Return);
    // A disabled default button does nothing.
    edit->setFocus();
    ok->setEnabled(false);
    QTest::keyClick(edit, Qt::Key_Return);
    // Return and Enter give the two Ok entries, Esc and Return on the focused cancel button the
    // other two. The last Return, with Ok disabled, adds none. Keyboard clicks report shift 0 and
    // point (0, 0).
    const QStringList expected = {QStringLiteral("Ok 0 0 0"),
                                  QStringLiteral("Ok 0 0 0"),
                                  QStringLiteral("Abbrechen 0 0 0"),
                                  QStringLiteral("Abbrechen 0 0 0")};
    EXPECT_EQ(pressed, expected);

    // Only one default button per window.
    cancel->setDefault(true);
    // Making cancel the default clears the flag on ok, which was set at the start.
    EXPECT_FALSE(ok->Default());
}
