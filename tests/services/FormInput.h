#pragma once

#include "controls/vuskButton.h"

#include <QLineEdit>
#include <QTest>

// A person's input on the forms of these tests.
inline void click(vuskButton* button)
{
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
}

// Replaces the field's text by typing; "" empties it.
inline void type(QLineEdit* edit, const QString& text)
{
    edit->selectAll();
    if (text.isEmpty())
        QTest::keyClick(edit, Qt::Key_Delete);
    else
        QTest::keyClicks(edit, text);
}
