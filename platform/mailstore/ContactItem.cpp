/*
 * Maps named item fields of a contact onto the lines of a vCard held in memory. Parsing fills the
 * card, read and write look a name up in the tables at the top or in special cases below them, and
 * serialize turns the card back into bytes. Both directions use the same tables and matching
 * functions, so a value is written to the line it is read from. Data without a standard vCard
 * property, such as extras, user properties and attachments, lives in properties prefixed X-VUSK-.
 * Pointers into the card's property list hold only until that list changes.
 */
#include "platform/mailstore/ContactItem.h"

#include "platform/mailstore/ItemKey.h"
#include "platform/mailstore/ItemText.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QUuid>

namespace {

// Telephone numbers by the TYPE words their line must have and must not have, and the words a new line gets.
struct PhoneSlot
{
    const char* name;
    // All of these must be present; an empty list asks for nothing, so only the excluded words
    // then decide.
    QStringList required;
    QStringList excluded;
    // Stored as one TYPE value on a new line. The words must pass the slot's own test, or a number
    // just written would not be found again under its name.
    QString written;
};

// Built on the first call and kept for the rest of the program, so the returned reference stays
// valid. Slots may overlap: a line marked WORK and PREF serves both BusinessTelephoneNumber and
// PrimaryTelephoneNumber, and a change through one name shows under the other.
const QList<PhoneSlot>& phoneSlots()
{
    // Words that mark a line as something other than a plain telephone. Excluding them keeps a
    // WORK,FAX line from answering for BusinessTelephoneNumber; it fits BusinessFaxNumber instead.
    static const QStringList special = {QStringLiteral("FAX"),
                                        QStringLiteral("CELL"),
                                        QStringLiteral("PAGER"),
                                        QStringLiteral("CAR"),
                                        QStringLiteral("ISDN")};
    static const QList<PhoneSlot> slots = {
        {"BusinessTelephoneNumber", {QStringLiteral("WORK")}, special, QStringLiteral("WORK,VOICE")},
        {"HomeTelephoneNumber", {QStringLiteral("HOME")}, special, QStringLiteral("HOME,VOICE")},
        {"MobileTelephoneNumber", {QStringLiteral("CELL")}, {}, QStringLiteral("CELL")},
        {"BusinessFaxNumber", {QStringLiteral("WORK"), QStringLiteral("FAX")}, {}, QStringLiteral("WORK,FAX")},
        {"HomeFaxNumber", {QStringLiteral("HOME"), QStringLiteral("FAX")}, {}, QStringLiteral("HOME,FAX")},
        {"PagerNumber", {QStringLiteral("PAGER")}, {}, QStringLiteral("PAGER")},
        {"CarTelephoneNumber", {QStringLiteral("CAR")}, {}, QStringLiteral("CAR")},
        {"ISDNNumber", {QStringLiteral("ISDN")}, {}, QStringLiteral("ISDN")},
        {"OtherFaxNumber",
         {QStringLiteral("FAX")},
         {QStringLiteral("WORK"), QStringLiteral("HOME")},
         QStringLiteral("FAX")},
        {"OtherTelephoneNumber",
         {},
         special + QStringList{QStringLiteral("WORK"), QStringLiteral("HOME")},
         QStringLiteral("VOICE")},
        {"PrimaryTelephoneNumber", {QStringLiteral("PREF")}, {QStringLiteral("FAX")}, QStringLiteral("PREF,VOICE")},
    };
    return slots;
}

// True when the line has every required word and none of the excluded ones. Other words don't
// matter: a line with CELL and WORK still fits MobileTelephoneNumber, which requires CELL and
// excludes nothing.
bool fits(const VCard::Property& p, const QStringList& required, const QStringList& excluded)
{
    const QStringList types = p.types();
    for (const QString& t : required)
        if (!types.contains(t))
            return false;
    for (const QString& t : excluded)
        if (types.contains(t))
            return false;
    return true;
}

// Addresses by prefix: the TYPE word their line has (other: neither HOME nor WORK).
struct AddressSlot
{
    const char* prefix;
    QString type;
};
// No prefix here begins another one, so a key belongs to at most one slot. The write method relies
// on this when it gives up after the first matching prefix.
const QList<AddressSlot> addressSlots = {
    {"BusinessAddress", QStringLiteral("WORK")},
    {"HomeAddress", QStringLiteral("HOME")},
    {"OtherAddress", QString()},
    {"MailingAddress", QStringLiteral("PREF")},
};
// The parts of ADR by the ending of the property name.
const QList<QPair<const char*, int>> addressParts = {
    {"PostOfficeBox", 0},
    {"Street", 2},
    {"City", 3},
    {"State", 4},
    {"PostalCode", 5},
    {"Country", 6},
};

// An empty type is the test for OtherAddress, not a wildcard: it turns down lines marked HOME or
// WORK.
bool addressFits(const VCard::Property& p, const QString& type)
{
    if (type.isEmpty())
        return !p.hasType(QStringLiteral("HOME")) && !p.hasType(QStringLiteral("WORK"));
    return p.hasType(type);
}

// Finds the first ADR line that fits the type. PREF falls back to the first ADR of the card, so
// MailingAddress has a value as soon as there is one address, and writing one of its parts edits
// that same line. The result is null when nothing fits and points into the card otherwise.
const VCard::Property* addressOf(const VCard& card, const QString& type)
{
    for (const VCard::Property* p : card.findAll(QStringLiteral("ADR")))
        if (addressFits(*p, type))
            return p;
    if (type == QLatin1String("PREF")) {
        const auto all = card.findAll(QStringLiteral("ADR"));
        return all.isEmpty() ? nullptr : all.first();
    }
    return nullptr;
}

// Builds up to three lines: street, postal code with city, country. Empty parts leave no blank
// line, and parts 0 and 4 (PostOfficeBox and State) don't appear.
QString formattedAddress(const VCard::Property& p)
{
    QStringList lines;
    const QStringList parts = p.parts();
    // A card may carry fewer parts than ADR defines, so an index past the end counts as empty.
    auto part = [&](int i) { return i < parts.size() ? parts.at(i).trimmed() : QString(); };
    if (!part(2).isEmpty())
        lines.append(part(2));
    // The pattern "." matches a text with at least one character, so the filter drops an empty
    // part before joining. 10115 and Berlin give "10115 Berlin"; without the postal code the
    // result is "Berlin" with no leading blank.
    const QString city =
        QStringList{part(5), part(3)}.filter(QRegularExpression(QStringLiteral("."))).join(QLatin1Char(' '));
    if (!city.isEmpty())
        lines.append(city);
    if (!part(6).isEmpty())
        lines.append(part(6));
    return lines.join(QLatin1String("\r\n"));
}

// Names read from one part of a structured property.
const QList<std::tuple<const char*, const char*, int>> structuredNames = {
    {"LastName", "N", 0},
    {"FirstName", "N", 1},
    {"MiddleName", "N", 2},
    {"Title", "N", 3},
    {"Suffix", "N", 4},
    {"CompanyName", "ORG", 0},
    {"Department", "ORG", 1},
};
// Names read from one whole text property.
const QList<QPair<const char*, const char*>> textNames = {
    {"Subject", "FN"},
    {"FullName", "FN"},
    {"JobTitle", "TITLE"},
    {"Body", "NOTE"},
    {"NickName", "NICKNAME"},
    {"IMAddress", "IMPP"},
    {"Profession", "ROLE"},
    {"Language", "LANG"},
};

// Takes dates with or without hyphens and ignores a time after them: "1985-04-12T00:00:00Z" loses
// its hyphens, is cut to "19850412" and becomes 12 April 1985. A value without a year, such as
// "--0412", leaves too few digits and gives an invalid date.
QDate readDate(const QString& value)
{
    QString v = value.trimmed();
    v.remove(QLatin1Char('-'));
    v = v.left(8);
    return QDate::fromString(v, QStringLiteral("yyyyMMdd"));
}

// Makes a display name from N, whose parts are stored as last, first, middle, title, suffix. The
// index order 3, 1, 2, 0, 4 puts them in speaking order: "Schmidt;Anna;;Dr.;" becomes "Dr. Anna
// Schmidt". Without N, or with blank parts only, the result is empty.
QString composedName(const VCard& card)
{
    const VCard::Property* n = card.find(QStringLiteral("N"));
    if (!n)
        return {};
    QStringList words;
    for (int i : {3, 1, 2, 0, 4})
        if (!n->part(i).trimmed().isEmpty())
            words.append(n->part(i).trimmed());
    return words.join(QLatin1Char(' '));
}

} // namespace

// Contact is only the starting kind; parse settles it from the card.
ContactItem::ContactItem(std::shared_ptr<MailFolder> folder, QString path)
    : MailItem(ItemKind::Contact, std::move(folder), std::move(path))
{}

// A text that can't be parsed leaves the current card and kind as they were. The kind comes from
// KIND, or from X-ADDRESSBOOKSERVER-KIND when KIND is missing or empty; any value but "group", in
// whatever case, counts as a contact.
bool ContactItem::parse(const QByteArray& bytes)
{
    auto card = VCard::parse(bytes);
    if (!card)
        return false;
    m_card = *card;
    const QString kind = m_card.text(QStringLiteral("KIND")).isEmpty()
                             ? m_card.text(QStringLiteral("X-ADDRESSBOOKSERVER-KIND"))
                             : m_card.text(QStringLiteral("KIND"));
    m_kind = kind.compare(QLatin1String("group"), Qt::CaseInsensitive) == 0 ? ItemKind::DistList : ItemKind::Contact;
    return true;
}

// Works on a copy, so the lines filled in for the file don't enter m_card and a later read still
// sees which ones the card really had. A missing FN is composed from N, and is empty when N has no
// words.
QByteArray ContactItem::serialize() const
{
    VCard card = m_card;
    // FN and N must stand in a 3.0 card, FN in a 4.0 card.
    if (!card.find(QStringLiteral("N")) && !card.isVersion4())
        card.properties.append({QString(), QStringLiteral("N"), {}, QStringLiteral(";;;;")});
    if (!card.find(QStringLiteral("FN")))
        card.properties.append({QString(), QStringLiteral("FN"), {}, VCard::escape(composedName(card))});
    return card.serialize();
}

// Gives the card a new random UID and records the present moment in UTC, which ownCreationTime
// reads back.
void ContactItem::makeKey()
{
    m_card.setText(QStringLiteral("UID"), QUuid::createUuid().toString(QUuid::WithoutBraces));
    m_card.setText(QStringLiteral("X-VUSK-CREATIONTIME"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
}

bool ContactItem::setOwnKey(const QString& key)
{
    m_card.setText(QStringLiteral("UID"), key);
    return true;
}

// Takes the key from the bytes passed in, not from the card held in memory, so it doesn't depend
// on parse having run.
QString ContactItem::keyOf(const QByteArray& bytes) const
{
    return ItemKey::OfCard(bytes);
}

qint64 ContactItem::readLimit() const
{
    return VCard::MaxBytes;
}

QString ContactItem::refusal(const QByteArray& bytes) const
{
    return VCard::Refusal(bytes);
}

// The stored text carries its UTC mark, so parsing restores the right moment before the change to
// local time. A missing or unreadable stamp gives an invalid QDateTime.
QDateTime ContactItem::ownCreationTime() const
{
    QString text = m_card.text(QStringLiteral("X-VUSK-CREATIONTIME"));
    if (text.isEmpty())
        return {};
    QDateTime time = QDateTime::fromString(text, Qt::ISODate);
    return time.isValid() ? time.toLocalTime() : QDateTime();
}

// An empty string means the name is known but the card has no value for it; nullopt means this
// method doesn't answer the name. Names are compared exactly, including case.
std::optional<QString> ContactItem::read(const QString& name) const
{
    const QByteArray key = name.toLatin1();
    for (const auto& [n, prop] : textNames) {
        if (key == n) {
            const QString text = m_card.text(QLatin1String(prop));
            // A card may lack FN or leave it empty; the name is then put together from N on each
            // read, without storing it.
            if (text.isEmpty() && (key == "Subject" || key == "FullName"))
                return composedName(m_card);
            return text;
        }
    }
    for (const auto& [n, prop, index] : structuredNames) {
        if (key == n) {
            const VCard::Property* p = m_card.find(QLatin1String(prop));
            return p ? p->part(index) : QString();
        }
    }
    if (key == "Categories") {
        const VCard::Property* p = m_card.find(QStringLiteral("CATEGORIES"));
        if (!p)
            return QString();
        QStringList words;
        // Splits only at commas without a backslash before them, since an escaped comma belongs to
        // the category itself: "A\,B,C" gives "A,B; C".
        for (const QString& w : p->value.split(QRegularExpression(QStringLiteral("(?<!\\\\),")), Qt::SkipEmptyParts))
            words.append(VCard::unescape(w).trimmed());
        return words.join(QLatin1String("; "));
    }
    // The length check comes before the access to position 5. The digit picks the EMAIL line by
    // its order in the card: Email2Address gives index 1 and the rest "Address".
    if (key.startsWith("Email") && key.size() > 6 && key.at(5) >= '1' && key.at(5) <= '3') {
        const int index = key.at(5) - '1';
        const auto mails = m_card.findAll(QStringLiteral("EMAIL"));
        const QString address = index < mails.size() ? mails.at(index)->text().trimmed() : QString();
        const QByteArray rest = key.mid(6);
        if (rest == "Address")
            return address;
        if (rest == "AddressType")
            return address.isEmpty() ? QString() : QStringLiteral("SMTP");
        if (rest == "DisplayName") {
            // Asks for FullName through read, so the name composed from N also serves cards
            // without FN.
            const QString full = read(QStringLiteral("FullName")).value_or(QString());
            return address.isEmpty() ? QString()
                   : full.isEmpty()  ? address
                                     : full + QLatin1String(" (") + address + QLatin1Char(')');
        }
        if (rest == "EntryID")
            return std::nullopt;
    }
    for (const PhoneSlot& slot : phoneSlots()) {
        if (key == slot.name) {
            for (const VCard::Property* p : m_card.findAll(QStringLiteral("TEL")))
                if (fits(*p, slot.required, slot.excluded))
                    return p->text();
            return QString();
        }
    }
    for (const AddressSlot& slot : addressSlots) {
        if (!key.startsWith(slot.prefix))
            continue;
        // What follows the prefix selects the part: BusinessAddressCity leaves "City", which is
        // part 3. With nothing left, the whole address is formatted. An ending not in the table
        // runs on to nullopt at the end.
        const QByteArray rest = key.mid(qstrlen(slot.prefix));
        const VCard::Property* p = addressOf(m_card, slot.type);
        if (rest.isEmpty())
            return p ? formattedAddress(*p) : QString();
        for (const auto& [ending, index] : addressParts)
            if (rest == ending)
                return p ? p->part(index) : QString();
    }
    if (key == "BusinessHomePage" || key == "PersonalHomePage" || key == "WebPage") {
        const QString type = key == "BusinessHomePage"   ? QStringLiteral("WORK")
                             : key == "PersonalHomePage" ? QStringLiteral("HOME")
                                                         : QString();
        // WebPage has no type and so takes the first URL, whatever its TYPE.
        for (const VCard::Property* p : m_card.findAll(QStringLiteral("URL")))
            if (type.isEmpty() || p->hasType(type))
                return p->text();
        return QString();
    }
    if (key == "Birthday" || key == "Anniversary") {
        // ANNIVERSARY comes first, and X-ANNIVERSARY is consulted only when it is empty. A missing
        // date is reported as ItemText::NoDate, not as an empty string.
        QString value = m_card.text(key == "Birthday" ? QStringLiteral("BDAY") : QStringLiteral("ANNIVERSARY"));
        if (value.isEmpty() && key == "Anniversary")
            value = m_card.text(QStringLiteral("X-ANNIVERSARY"));
        return value.isEmpty() ? ItemText::NoDate : ItemText::DateOnly(readDate(value));
    }
    return std::nullopt;
}

// Answers true when the name was handled, including when there was nothing to clear; false when
// the name is known but can't be written or the value is no date; nullopt when the name is not one
// of this class.
std::optional<bool> ContactItem::write(const QString& name, const QString& value)
{
    const QByteArray key = name.toLatin1();
    QString text = value;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    for (const auto& [n, prop] : textNames) {
        if (key == n) {
            // Subject and FullName share FN, so writing one changes the other.
            m_card.setText(QLatin1String(prop), text);
            return true;
        }
    }
    for (const auto& [n, prop, index] : structuredNames) {
        if (key == n) {
            VCard::Property* p = m_card.find(QLatin1String(prop));
            if (!p) {
                m_card.properties.append({QString(), QLatin1String(prop), {}, QString()});
                // The pointer is taken after the append, because growing the list can move its
                // elements.
                p = &m_card.properties.last();
            }
            QStringList parts = p->parts();
            // N is filled up to its five parts and ORG to two, so the assignment by index below
            // stays in range even for a short or new line.
            const int size = qstrcmp(prop, "N") == 0 ? 5 : 2;
            while (parts.size() < std::max(size, index + 1))
                parts.append(QString());
            // Must be taken before the part changes, to tell a composed FN from one typed by hand.
            // With FN "Anna Schmidt", a new LastName "Meyer" turns it into "Anna Meyer"; an FN
            // such as "Schmidt, Buchhaltung" differs from the composed name and stays.
            const QString before = composedName(m_card);
            parts[index] = text;
            m_card.setParts(*p, parts);
            // A full name that was made from the parts follows them.
            if (qstrcmp(prop, "N") == 0 &&
                (m_card.text(QStringLiteral("FN")).isEmpty() || m_card.text(QStringLiteral("FN")) == before))
                m_card.setText(QStringLiteral("FN"), composedName(m_card));
            return true;
        }
    }
    if (key == "Categories") {
        // The new value replaces all CATEGORIES lines, and an empty one leaves none. Each word is
        // escaped before joining, so the bare commas in the result are separators only, as read
        // expects.
        m_card.removeAll(QStringLiteral("CATEGORIES"));
        QStringList words;
        for (const QString& w : text.split(QRegularExpression(QStringLiteral("[;,]")), Qt::SkipEmptyParts))
            if (!w.trimmed().isEmpty())
                words.append(VCard::escape(w.trimmed()));
        if (!words.isEmpty())
            m_card.properties.append({QString(), QStringLiteral("CATEGORIES"), {}, words.join(QLatin1Char(','))});
        return true;
    }
    // The length of 13 admits exactly Email1Address to Email3Address and keeps out longer names
    // with the same ending.
    if (key.startsWith("Email") && key.endsWith("Address") && key.size() == 13 && key.at(5) >= '1' &&
        key.at(5) <= '3') {
        const int index = key.at(5) - '1';
        QList<int> positions;
        for (int i = 0; i < m_card.properties.size(); ++i)
            if (m_card.properties.at(i).name == QLatin1String("EMAIL"))
                positions.append(i);
        if (index < positions.size()) {
            if (text.trimmed().isEmpty())
                m_card.properties.removeAt(positions.at(index));
            else
                m_card.properties[positions.at(index)].value = VCard::escape(text.trimmed());
            return true;
        }
        // Clearing a slot that doesn't exist must not create the empty lines added below. Those
        // are for real addresses: writing Email3Address to a card with one EMAIL line adds one
        // empty line, then the address as the third.
        if (text.trimmed().isEmpty())
            return true;
        // Earlier slots stay empty lines of their own so the address keeps its number.
        for (int i = positions.size(); i < index; ++i)
            m_card.properties.append({QString(),
                                      QStringLiteral("EMAIL"),
                                      {{QStringLiteral("TYPE"), QStringLiteral("INTERNET")}},
                                      QString()});
        m_card.properties.append({QString(),
                                  QStringLiteral("EMAIL"),
                                  {{QStringLiteral("TYPE"), QStringLiteral("INTERNET")}},
                                  VCard::escape(text.trimmed())});
        return true;
    }
    for (const PhoneSlot& slot : phoneSlots()) {
        if (key != slot.name)
            continue;
        // Changes the first fitting line, the one read shows. The method returns right after a
        // removal, because the reference p and the loop's position no longer hold then.
        for (int i = 0; i < m_card.properties.size(); ++i) {
            VCard::Property& p = m_card.properties[i];
            if (p.name == QLatin1String("TEL") && fits(p, slot.required, slot.excluded)) {
                if (text.trimmed().isEmpty())
                    m_card.properties.removeAt(i);
                else
                    p.value = VCard::escape(text);
                return true;
            }
        }
        if (!text.trimmed().isEmpty())
            m_card.properties.append(
                {QString(), QStringLiteral("TEL"), {{QStringLiteral("TYPE"), slot.written}}, VCard::escape(text)});
        return true;
    }
    for (const AddressSlot& slot : addressSlots) {
        if (!key.startsWith(slot.prefix))
            continue;
        const QByteArray rest = key.mid(qstrlen(slot.prefix));
        for (const auto& [ending, index] : addressParts) {
            if (rest != ending)
                continue;
            // The cast is sound because m_card is not const in this method; addressOf only takes
            // it as const to serve read as well.
            VCard::Property* p = const_cast<VCard::Property*>(addressOf(m_card, slot.type));
            if (!p) {
                if (text.isEmpty())
                    return true;
                // POSTAL is neither HOME nor WORK, so a new OtherAddress is found again under its
                // name. For MailingAddress this point is reached only when the card has no ADR at
                // all, and the new line is then found by the fallback to the first one.
                const QString type =
                    slot.type.isEmpty() || slot.type == QLatin1String("PREF") ? QStringLiteral("POSTAL") : slot.type;
                m_card.properties.append(
                    {QString(), QStringLiteral("ADR"), {{QStringLiteral("TYPE"), type}}, QStringLiteral(";;;;;;")});
                p = &m_card.properties.last();
            }
            QStringList parts = p->parts();
            // ADR has seven parts and the table's highest index is 6, so a shorter line is filled
            // up before the assignment.
            while (parts.size() < 7)
                parts.append(QString());
            parts[index] = text;
            m_card.setParts(*p, parts);
            return true;
        }
        // The whole address is made from its parts; it is not written as one text.
        return false;
    }
    if (key == "BusinessHomePage" || key == "PersonalHomePage" || key == "WebPage") {
        const QString type = key == "BusinessHomePage"   ? QStringLiteral("WORK")
                             : key == "PersonalHomePage" ? QStringLiteral("HOME")
                                                         : QString();
        for (int i = 0; i < m_card.properties.size(); ++i) {
            VCard::Property& p = m_card.properties[i];
            if (p.name == QLatin1String("URL") && (type.isEmpty() || p.hasType(type))) {
                if (text.isEmpty())
                    m_card.properties.removeAt(i);
                else
                    p.value = text;
                return true;
            }
        }
        if (!text.isEmpty()) {
            VCard::Property p{QString(), QStringLiteral("URL"), {}, text};
            if (!type.isEmpty())
                p.params.append({QStringLiteral("TYPE"), type});
            m_card.properties.append(p);
        }
        return true;
    }
    if (key == "Birthday" || key == "Anniversary") {
        bool valid = true;
        // A text that is no date is turned down before the card is touched. A text accepted
        // without giving a date is stored as an empty value.
        const QDateTime date = ItemText::ParseDate(text, &valid);
        if (!valid)
            return false;
        const QString prop = key == "Birthday" ? QStringLiteral("BDAY") : QStringLiteral("ANNIVERSARY");
        m_card.setText(prop, date.isValid() ? date.date().toString(QStringLiteral("yyyy-MM-dd")) : QString());
        return true;
    }
    // These names follow from the address or have no place in the card, so they are refused as
    // known names instead of being reported as unknown.
    if (key == "Email1DisplayName" || key == "Email2DisplayName" || key == "Email3DisplayName" ||
        key == "Email1AddressType" || key == "Email2AddressType" || key == "Email3AddressType" ||
        (key.startsWith("Email") && key.endsWith("EntryID")))
        return false;
    return std::nullopt;
}

// The name is put in upper case, so names that differ only in case share one property. USER,
// ATTACH and CREATIONTIME are already used by this class under the same prefix, so extras need
// other names.
QString ContactItem::extra(const QString& name) const
{
    return m_card.text(QLatin1String("X-VUSK-") + name.toUpper());
}

void ContactItem::setExtra(const QString& name, const QString& value)
{
    QString text = value;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    m_card.setText(QLatin1String("X-VUSK-") + name.toUpper(), text);
}

QList<QPair<QString, QString>> ContactItem::userProperties() const
{
    QList<QPair<QString, QString>> result;
    for (const VCard::Property* p : m_card.findAll(QStringLiteral("X-VUSK-USER")))
        result.append({p->param(QStringLiteral("X-NAME")), p->text()});
    return result;
}

// The list is the complete new set: earlier user properties go, even those not in it. Each name is
// kept as the X-NAME parameter and its value as the text, in the order given; repeated names stay
// separate lines.
void ContactItem::setUserProperties(const QList<QPair<QString, QString>>& properties)
{
    m_card.removeAll(QStringLiteral("X-VUSK-USER"));
    for (const auto& [name, value] : properties)
        m_card.properties.append(
            {QString(), QStringLiteral("X-VUSK-USER"), {{QStringLiteral("X-NAME"), name}}, VCard::escape(value)});
}

// Lists the attachments in card order, the order deleteAttachment counts in. The content is
// decoded from Base64 on each call.
QList<ItemAttachment> ContactItem::attachments() const
{
    QList<ItemAttachment> result;
    for (const VCard::Property* p : m_card.findAll(QStringLiteral("X-VUSK-ATTACH")))
        result.append({1, p->param(QStringLiteral("X-FILENAME")), 0, QByteArray::fromBase64(p->value.toLatin1())});
    return result;
}

// Base64 text has no commas, semicolons, backslashes or line breaks, so the value goes in without
// escaping and is read back raw.
bool ContactItem::addAttachment(const QString& fileName, const QByteArray& data)
{
    m_card.properties.append(
        {QString(),
         QStringLiteral("X-VUSK-ATTACH"),
         {{QStringLiteral("X-FILENAME"), fileName}, {QStringLiteral("ENCODING"), QStringLiteral("b")}},
         QString::fromLatin1(data.toBase64())});
    return true;
}

bool ContactItem::deleteAttachment(int position)
{
    int n = 0;
    for (int i = 0; i < m_card.properties.size(); ++i) {
        // The counter goes up only on attachment lines, because && skips it for others. Positions
        // start at 1: with attachments at properties 4 and 9, position 2 removes property 9. A
        // position of 0 or past the last one changes nothing and gives false.
        if (m_card.properties.at(i).name == QLatin1String("X-VUSK-ATTACH") && ++n == position) {
            m_card.properties.removeAt(i);
            return true;
        }
    }
    return false;
}
