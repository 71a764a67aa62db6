#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

// A vCard as a list of its content lines. Reads versions 2.1, 3.0 and 4.0 (folded lines, quoted-printable and
// charsets of 2.1, bare 2.1 type words, "group." prefixes); writes a 4.0 card as 4.0, any other as 3.0. Values
// are kept as written (with the backslash escapes of the format), so lines nobody changes go back out unchanged.
class VCard
{
public:
    struct Property
    {
        QString group;
        QString name; // upper case
        // Parameter names in upper case; a bare 2.1 word ("WORK") is read as TYPE=WORK.
        QList<QPair<QString, QString>> params;
        QString value; // escaped as in a 3.0 file

        // The type words of all TYPE parameters, upper case.
        QStringList types() const;
        bool hasType(const QString& type) const;
        QString param(const QString& paramName) const;
        // The value with its escapes removed.
        QString text() const;
        // The value split at unescaped ";" into its unescaped parts.
        QStringList parts() const;
        QString part(int index) const;
    };

    // A card larger than this, or of more content lines, is not read: each line costs far more memory than
    // its bytes.
    static constexpr qint64 MaxBytes = 64 * 1024 * 1024;
    static constexpr int MaxLines = 100000;

    // Why the text is not read ("" when it is): larger than MaxBytes or longer than MaxLines.
    static QString Refusal(const QByteArray& bytes);
    // No value when the text holds no BEGIN:VCARD ... END:VCARD or is refused.
    static std::optional<VCard> parse(const QByteArray& bytes);
    QByteArray serialize() const;
    // The card says VERSION:4.0.
    bool isVersion4() const;

    QList<Property> properties;

    // The first property of the name (case-insensitive), or null.
    const Property* find(const QString& name) const;
    Property* find(const QString& name);
    QList<const Property*> findAll(const QString& name) const;
    // The unescaped text of the first such property, "" without one.
    QString text(const QString& name) const;
    // Sets the first such property to the text (escaped here), adding it when missing; "" removes it.
    void setText(const QString& name, const QString& text);
    void setParts(Property& property, const QStringList& parts);
    void removeAll(const QString& name);

    static QString escape(const QString& text);
    static QString unescape(const QString& text);
};
