#pragma once

#include <QDialog>
#include <QString>

#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class vuskButton;

// The small window "Regel" in which the user edits one scope rule: conditions joined by "|", each a
// keyword, a blank and an argument, written in a fixed order:
//   doc <file patterns>|par <folder pattern>|size > n U|size < n U|age > n U|age < n U|attr +A|attr -A|...
// with the units "Bytes", "KB", "MB", "GB" and "Tage", "Wochen", "Monate", "Jahre" (fixed words the
// core's rule evaluation reads) and the attribute letters A, R, H, S, P, G. Reading a rule also takes
// "file" and "subject" into the file box and "path" and "person" into the folder box; conditions it does
// not understand are dropped, so the next "Ok" writes the rule without them.
//
// Use: Clear() or setRule(), exec(), then Tag ("*" Ok, "" Abbrechen or the close box) and rule().
class vuskUmfangForm : public QDialog
{
    Q_OBJECT

public:
    explicit vuskUmfangForm(QWidget* owner = nullptr);

    // The state of a new rule.
    void Clear();
    // The rule the controls stand for; "" when nothing is asked.
    QString rule() const;
    // Clear, then the rule read into the controls.
    void setRule(const QString& rule);

    QString Tag;

    // The attribute letters in the order of the boxes and of the written conditions.
    static constexpr int AttributeCount = 6;
    static QChar AttributeLetter(int index);

    QLineEdit* T_File;
    QLineEdit* T_Path;
    QCheckBox* Chk_SizeBigger;
    QLineEdit* T_SizeBigger;
    QComboBox* C_SizeBigger;
    QCheckBox* Chk_SizeSmaller;
    QLineEdit* T_SizeSmaller;
    QComboBox* C_SizeSmaller;
    QCheckBox* Chk_AgeOlder;
    QLineEdit* T_AgeOlder;
    QComboBox* C_AgeOlder;
    QCheckBox* Chk_AgeYounger;
    QLineEdit* T_AgeYounger;
    QComboBox* C_AgeYounger;
    // "gesetzt" and "nicht gesetzt" of A, R, H, S, P, G.
    std::array<QCheckBox*, AttributeCount> Chk_Attr;
    std::array<QCheckBox*, AttributeCount> Chk_AttrNot;
    vuskButton* vuskButton_Cancel;
    vuskButton* vuskButton_Ok;

    void reject() override;

private:
    // One bound of size or age: its box, number and unit list.
    struct Bound
    {
        QCheckBox* box;
        QLineEdit* number;
        QComboBox* unit;
        const char* condition; // "size >" ...
    };
    std::array<Bound, 4> bounds() const;

    void enableRule();
    void readBound(const Bound& bound, const QString& argument);
    void okClicked();
    void refuse(const QString& text);

    bool m_enabling = false;
};
