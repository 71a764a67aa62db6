/*
 * Puts up the frameless window in which the user picks log off, shut down or restart, and reports
 * the answer by signal. The constructor lays the controls over a background that paintEvent draws,
 * so the two must agree on where the bands lie. A click on one of the three picture buttons goes
 * to choose(), which stores the choice if Check1 is ticked and then emits chosen. Command4 and Esc
 * both lead to close(), and closeEvent alone emits cancelled. Nothing here ends the session or
 * hides the window after a choice; that is up to the receiver of chosen.
 */
#include "programs/autostart/AutoStartForm1.h"

#include "base/StdRegistry.h"
#include "base/ui/Twips.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>

namespace {

const QColor Face(143, 173, 242);
const QColor BottomBand(0, 0, 168);
const QColor TopBand(0, 48, 156);

QLabel* whiteLabel(const QString& text, bool bold, Qt::Alignment alignment, const QRect& place, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setGeometry(place);
    label->setAlignment(alignment);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(palette);
    QFont face = label->font();
    face.setBold(bold);
    label->setFont(face);
    return label;
}

} // namespace

PictureButton::PictureButton(Symbol symbol, QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

void PictureButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Drawn one pixel inside the widget, because half of the 1.5 wide pen lies outside the box and
    // would be cut at the edge.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(QPen(isDown() ? QColor(40, 60, 140) : Qt::white, 1.5));
    p.setBrush(isDown() ? Face.darker(115) : Face);
    p.drawRoundedRect(box, 6, 6);

    QPen symbolPen(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(symbolPen);
    p.setBrush(Qt::NoBrush);
    // The symbols use fixed pixel offsets from this centre, so they keep their size if the button
    // is made larger or smaller.
    const QPointF c = box.center();
    switch (m_symbol) {
    case Symbol::Logoff: {
        // A door frame and an arrow leaving it.
        p.drawPolyline(
            QPolygonF({c + QPointF(2, -11), c + QPointF(-10, -11), c + QPointF(-10, 11), c + QPointF(2, 11)}));
        p.drawLine(c + QPointF(-4, 0), c + QPointF(11, 0));
        p.drawPolyline(QPolygonF({c + QPointF(6, -5), c + QPointF(11, 0), c + QPointF(6, 5)}));
        break;
    }
    case Symbol::Shutdown: {
        // The power sign.
        const QRectF ring(c.x() - 10, c.y() - 9, 20, 20);
        // Angles count in sixteenths of a degree, anticlockwise from three o'clock. From 60
        // degrees, 300 clockwise ends at 120, which leaves the gap at the top where the bar
        // stands.
        p.drawArc(ring, 60 * 16, -300 * 16);
        p.drawLine(c + QPointF(0, -12), c + QPointF(0, 0));
        break;
    }
    case Symbol::Reboot: {
        // A circle that turns back to its start.
        const QRectF ring(c.x() - 10, c.y() - 10, 20, 20);
        // Starts at the top and runs 300 degrees clockwise, to 150 degrees. The gap is at the
        // upper left, and the arrowhead's tip touches the start of the arc.
        p.drawArc(ring, 90 * 16, -300 * 16);
        p.drawPolyline(QPolygonF({c + QPointF(-5, -14), c + QPointF(0, -10), c + QPointF(-5, -5)}));
        break;
    }
    }
    if (hasFocus()) {
        p.setPen(QPen(Qt::white, 1, Qt::DotLine));
        p.drawRoundedRect(box.adjusted(3, 3, -3, -3), 4, 4);
    }
}

AutoStartForm1::AutoStartForm1(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint)
    , Command1(new PictureButton(PictureButton::Symbol::Logoff, this))
    , Command2(new PictureButton(PictureButton::Symbol::Shutdown, this))
    , Command3(new PictureButton(PictureButton::Symbol::Reboot, this))
    , Command4(new QPushButton(QStringLiteral("Abbrechen"), this))
    , Check1(new QCheckBox(this))
{
    setWindowTitle(QStringLiteral("Windows beenden"));
    // Closing only hides the window, so the object is still valid for its owner after cancelled.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // The places are made for the classic 8-point dialog face; the metric-compatible face of the classic
    // Arial keeps the longer captions whole where the wider default face would cut them.
    QFont face(QStringLiteral("Liberation Sans"));
    face.setPointSize(8);
    setFont(face);
    // The size of the background picture.
    setFixedSize(4710 / 15, 3000 / 15);

    Command1->setGeometry(Twips(720, 1080, 615, 615));
    Command2->setGeometry(Twips(2040, 1080, 615, 615));
    Command3->setGeometry(Twips(3360, 1080, 615, 615));
    Command1->setAccessibleName(QStringLiteral("Abmelden"));
    Command2->setAccessibleName(QStringLiteral("Ausschalten"));
    Command3->setAccessibleName(QStringLiteral("Neu starten"));
    // The label numbers do not follow the button numbers: Label2 belongs to Command1 and Label1 to
    // Command2. Each label shares its button's centre, here 480 + 1095 / 2 = 720 + 615 / 2.
    Label2 = whiteLabel(QStringLiteral("Abmelden"), true, Qt::AlignHCenter, Twips(480, 1800, 1095, 255), this);
    Label1 = whiteLabel(QStringLiteral("Ausschalten"), true, Qt::AlignHCenter, Twips(1800, 1800, 1095, 255), this);
    Label3 = whiteLabel(QStringLiteral("Neu starten"), true, Qt::AlignHCenter, Twips(3120, 1800, 1095, 255), this);

    Check1->setGeometry(Twips(240, 2520, 255, 255));
    // The box fills its own background, so it needs the colour of the band it lies on.
    Check1->setAutoFillBackground(true);
    QPalette box = Check1->palette();
    box.setColor(QPalette::Window, BottomBand);
    Check1->setPalette(box);
    Check1->setAccessibleName(QStringLiteral("als Standard festlegen"));
    Label4 =
        whiteLabel(QStringLiteral("als Standard festlegen"), false, Qt::AlignLeft, Twips(500, 2550, 2500, 255), this);
    Label4->setBuddy(Check1);
    Command4->setGeometry(Twips(3120, 2520, 1200, 300));

    connect(Command1, &QAbstractButton::clicked, this, [this] { choose(QStringLiteral("logoff")); });
    connect(Command2, &QAbstractButton::clicked, this, [this] { choose(QStringLiteral("shutdown")); });
    connect(Command3, &QAbstractButton::clicked, this, [this] { choose(QStringLiteral("reboot")); });
    connect(Command4, &QPushButton::clicked, this, &QWidget::close);
    setTabOrder(Command1, Command2);
    setTabOrder(Command2, Command3);
    setTabOrder(Command3, Check1);
    setTabOrder(Check1, Command4);

    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void AutoStartForm1::choose(const QString& choice)
{
    // Stored before the signal, since the receiver may end the session at once. Without the tick
    // the stored default stays as it was.
    if (Check1->isChecked())
        StdRegistry::WriteText(
            StdRegistry::HKEY_CURRENT_USER, QStringLiteral("Software\\vusk\\Sync"), QStringLiteral("Shutdown"), choice);
    Q_EMIT chosen(choice);
}

void AutoStartForm1::paintEvent(QPaintEvent*)
{
    // Our own picture: a dark title band, a lighter field for the three choices, a dark band below.
    QPainter p(this);
    // Must fit the control positions: at 15 twips to the pixel the buttons begin at 72 and their
    // captions at 120, inside the field, while Check1 begins at 168, in the lower band.
    const int top = 45, bottom = 160;
    p.fillRect(0, 0, width(), top, TopBand);
    QLinearGradient field(0, top, 0, bottom);
    field.setColorAt(0, QColor(90, 126, 220));
    field.setColorAt(1, QColor(62, 98, 204));
    p.fillRect(0, top, width(), bottom - top, field);
    p.fillRect(0, bottom, width(), height() - bottom, BottomBand);
    p.setPen(QColor(255, 255, 255, 120));
    p.drawLine(0, top, width(), top);
    p.drawLine(0, bottom, width(), bottom);
    QFont title = font();
    title.setPointSize(12);
    title.setBold(true);
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(QRect(14, 0, width() - 28, top), Qt::AlignVCenter | Qt::AlignLeft, windowTitle());
    p.setPen(QColor(255, 255, 255, 160));
    // An outline one pixel wide reaches one pixel past its rectangle at the right and bottom,
    // hence the smaller size.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void AutoStartForm1::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        Command4->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void AutoStartForm1::closeEvent(QCloseEvent* event)
{
    // Runs for every way of closing, not just "Abbrechen". The window is hidden only after this
    // returns, so receivers of cancelled still find it on screen.
    event->accept();
    Q_EMIT cancelled();
}
