#include "base/ui/VerbatimMessageBox.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

QStyle::StandardPixmap iconPixmap(Prompter::Icon icon)
{
    switch (icon) {
    case Prompter::Icon::Critical:
        return QStyle::SP_MessageBoxCritical;
    case Prompter::Icon::Question:
        return QStyle::SP_MessageBoxQuestion;
    case Prompter::Icon::Exclamation:
        return QStyle::SP_MessageBoxWarning;
    case Prompter::Icon::Information:
    case Prompter::Icon::None:
        break;
    }
    return QStyle::SP_MessageBoxInformation;
}

// A paragraph is laid out whole when it is shown, and breaking one at word boundaries takes a time that grows
// with the square of its length: a command of a mebibyte in one paragraph held the box blank and deaf for
// minutes. The field takes the text in paragraphs of at most this many characters, broken where a wrap could
// break them; a text from outside writes its own line breaks out, so a break in the field is never one of its
// characters.
constexpr qsizetype ParagraphLength = 4096;

QString inParagraphs(const QString& text)
{
    QString paragraphs;
    paragraphs.reserve(text.size() + text.size() / ParagraphLength + 1);
    qsizetype length = 0;
    for (const QChar c : text) {
        if (c == u'\n') {
            length = 0;
        } else if (length >= ParagraphLength && !c.isLowSurrogate()) {
            paragraphs += u'\n';
            length = 0;
        }
        paragraphs += c;
        ++length;
    }
    return paragraphs;
}

} // namespace

VerbatimMessageBox::VerbatimMessageBox(const Prompter::Message& message, QWidget* owner)
    : QDialog(owner)
    , Label1(new QLabel(this))
    , Text1(new QPlainTextEdit(this))
    , m_answer(Prompter::cancelAnswerOf(message.buttons))
{
    setWindowTitle(message.title.isEmpty() ? QCoreApplication::applicationName() : message.title);
    auto* top = new QHBoxLayout;
    if (message.icon != Prompter::Icon::None) {
        auto* icon = new QLabel(this);
        const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
        icon->setPixmap(style()->standardIcon(iconPixmap(message.icon), nullptr, this).pixmap(size, size));
        icon->setAlignment(Qt::AlignTop);
        top->addWidget(icon);
    }
    Label1->setTextFormat(Qt::PlainText);
    Label1->setWordWrap(true);
    Label1->setText(message.text);
    top->addWidget(Label1, 1);

    Text1->setReadOnly(true);
    Text1->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    Text1->setPlainText(inParagraphs(message.verbatim));
    // Room for a long command at a glance; more scrolls.
    const QFontMetrics metrics(Text1->font());
    Text1->setMinimumSize(metrics.averageCharWidth() * 72, metrics.lineSpacing() * 20);

    auto* buttons = new QDialogButtonBox(this);
    const QList<Prompter::Answer> answers = Prompter::answersOf(message.buttons);
    for (const Prompter::Answer answer : answers) {
        QPushButton* button = buttons->addButton(ButtonOf(answer));
        m_buttons.insert(answer, button);
        connect(button, &QPushButton::clicked, this, [this, answer] {
            m_answer = answer;
            accept();
        });
    }
    const int defaultIndex =
        message.defaultButton >= 1 && message.defaultButton <= answers.size() ? message.defaultButton - 1 : 0;
    if (auto* button = qobject_cast<QPushButton*>(m_buttons.value(answers.value(defaultIndex)))) {
        button->setDefault(true);
        m_default = button;
    }

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(Text1, 1);
    layout->addWidget(buttons);
}

QDialogButtonBox::StandardButton VerbatimMessageBox::ButtonOf(Prompter::Answer answer)
{
    switch (answer) {
    case Prompter::Answer::Ok:
        return QDialogButtonBox::Ok;
    case Prompter::Answer::Cancel:
        return QDialogButtonBox::Cancel;
    case Prompter::Answer::Abort:
        return QDialogButtonBox::Abort;
    case Prompter::Answer::Retry:
        return QDialogButtonBox::Retry;
    case Prompter::Answer::Ignore:
        return QDialogButtonBox::Ignore;
    case Prompter::Answer::Yes:
        return QDialogButtonBox::Yes;
    case Prompter::Answer::No:
        return QDialogButtonBox::No;
    }
    return QDialogButtonBox::Ok;
}

QAbstractButton* VerbatimMessageBox::button(Prompter::Answer answer) const
{
    return m_buttons.value(answer);
}

void VerbatimMessageBox::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Enter answers at once; Tab reaches the field to scroll it.
    if (m_default)
        m_default->setFocus();
}
