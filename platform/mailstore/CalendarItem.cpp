/*
 * Keeps one appointment, task or note as a libical component tree and gives out or changes its
 * fields by name, as text. parse() or makeKey() builds the tree, read(), write() and the methods
 * for user properties, recipients and attachments work on the item inside it, and serialize()
 * writes it out. Texts pass through fromIcal() and toIcal(), and icalText() and readExactNames()
 * look after parameter values that libical alone would not carry through a save unchanged.
 * m_calendar owns the tree and m_item points into it, so the two must change together; before
 * either is set, read() gives nothing and write() refuses.
 */
#include "platform/mailstore/CalendarItem.h"

#include "platform/mailstore/CalendarText.h"
#include "platform/mailstore/ItemKey.h"
#include "platform/mailstore/ItemText.h"

#include <QRegularExpression>
#include <QTimeZone>
#include <QUuid>

#include <libical/ical.h>

namespace {

// Breaks are brought to LF first, so that a CR LF already there does not become CR CR LF. A null
// pointer gives an empty string.
QString fromIcal(const char* text)
{
    QString value = QString::fromUtf8(text ? text : "");
    value.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    value.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return value;
}

// libical keeps no CR: every line break goes out as one LF (and reads back as CR LF). A NUL would end the
// text there: it goes out as U+FFFD.
QByteArray toIcal(const QString& text)
{
    QString value = text;
    // The pair must go before the single CR: the other way round each CR LF would become two line
    // breaks.
    value.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    value.replace(QChar(0), QChar(0xFFFD));
    return value.toUtf8();
}

// libical reads a value without the blanks at both ends and drops a property whose value is then empty.
bool blankOnly(const QString& text)
{
    // An empty text counts as blank, a line break does not. For a blank value setExtra() stores no
    // property, and setUserProperties() stores the marked placeholder.
    for (const QChar c : text)
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QLatin1Char('\v') && c != QLatin1Char('\f'))
            return false;
    return true;
}

// An empty user property keeps its place as a property marked empty, with a value libical keeps; another
// program that writes a value into it makes it a value again.
const char* const EmptyMark = "X-VUSK-EMPTY";
// A real value of "-" stays apart from an empty one by the mark: userProperties() gives an empty
// string for it only where mark and placeholder are both there.
const char* const EmptyValue = "-";

// The text of an X- property: libical unescapes the value it read as an X value; one that another program
// marked as text is text.
QString xText(icalproperty* p)
{
    icalvalue* v = icalproperty_get_value(p);
    if (!v)
        return {};
    switch (icalvalue_isa(v)) {
    case ICAL_X_VALUE:
        return fromIcal(icalvalue_get_x(v));
    case ICAL_TEXT_VALUE:
        return fromIcal(icalvalue_get_text(v));
    default:
        return fromIcal(icalproperty_get_value_as_string(p));
    }
}

// An X- property with the text, which libical escapes as it writes it.
icalproperty* newX(const QByteArray& name, const QString& text)
{
    // The property belongs to the caller until it is added to a component.
    icalproperty* p = icalproperty_new_x(toIcal(text).constData());
    icalproperty_set_x_name(p, name.constData());
    return p;
}

// A blank or control character at an end of a parameter value: libical writes a control character as a
// blank, and reads an unquoted value without the blanks at its end.
bool trimmedAtEnd(char c)
{
    // The test c >= 0 keeps out the bytes of UTF-8 characters beyond ASCII, which are negative
    // where char is signed and would pass as smaller than a blank. A line feed is left out because
    // it is written as "^n" and so is not lost.
    return (c >= 0 && c < ' ' && c != '\n') || c == ' ' || c == 0x7F;
}

// libical's reader drops the blanks at the end of a long parameter value even where it is quoted: a name
// that ends in one goes out a second time, percent-encoded, in this parameter of the same property.
const char* const ExactName = "X-VUSK-NAME";

// Names are compared without regard to case, as iCalendar does. libical keeps the position of this
// walk in the property itself, so a call upsets a parameter walk that the caller has under way on
// p.
icalparameter* xParam(icalproperty* p, const char* param)
{
    for (icalparameter* q = icalproperty_get_first_parameter(p, ICAL_X_PARAMETER); q;
         q = icalproperty_get_next_parameter(p, ICAL_X_PARAMETER))
        if (qstricmp(icalparameter_get_xname(q), param) == 0)
            return q;
    return nullptr;
}

// Calls visit with each property of the component and of the components inside it.
template <typename Visit>
void forEachProperty(icalcomponent* c, const Visit& visit)
{
    // The position of the walk is kept in the component, so visit must not start another property
    // walk on the component that holds p. The components inside have positions of their own, which
    // is what lets the recursion work.
    for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_ANY_PROPERTY); p;
         p = icalcomponent_get_next_property(c, ICAL_ANY_PROPERTY))
        visit(p);
    for (icalcomponent* inner = icalcomponent_get_first_component(c, ICAL_ANY_COMPONENT); inner;
         inner = icalcomponent_get_next_component(c, ICAL_ANY_COMPONENT))
        forEachProperty(inner, visit);
}

// Adds q, the parameter of the name, to the property, and beside it the exact form of a name that ends in a
// blank.
void addName(icalproperty* p, icalparameter* q, const QString& name)
{
    // For the name "plan " the property gets the parameter with that text and also
    // X-VUSK-NAME=plan%20; the name "plan" gets the first alone. readExactNames() puts the two
    // together again at the next parse.
    icalproperty_add_parameter(p, q);
    const QByteArray text = toIcal(name);
    if (text.isEmpty() || !trimmedAtEnd(text.back()))
        return;
    icalparameter* exact = icalparameter_new_x(text.toPercentEncoding().constData());
    icalparameter_set_xname(exact, ExactName);
    icalproperty_add_parameter(p, exact);
}

// FILENAME is a kind of parameter libical knows, the X- names are not, so each needs its own
// accessor. No parameter gives an empty string.
QString paramText(icalparameter* q)
{
    return q ? fromIcal(icalparameter_isa(q) == ICAL_X_PARAMETER ? icalparameter_get_xvalue(q)
                                                                 : icalparameter_get_filename(q))
             : QString();
}

// The parameter of an attachment's or a user property's name.
icalparameter* nameParam(icalproperty* p)
{
    // The order is the preference: FILENAME, then X-FILENAME, then X-NAME, which
    // setUserProperties() writes.
    icalparameter* q = icalproperty_get_first_parameter(p, ICAL_FILENAME_PARAMETER);
    if (!q)
        q = xParam(p, "X-FILENAME");
    return q ? q : xParam(p, "X-NAME");
}

// Gives each name read without the blanks at its end its exact form back, where that is the same but for
// them (a program that renames the attachment changes the first only).
void readExactNames(icalcomponent* c)
{
    forEachProperty(c, [](icalproperty* p) {
        icalparameter* exact = xParam(p, ExactName);
        icalparameter* q = exact ? nameParam(p) : nullptr;
        const char* text = q ? icalparameter_get_xvalue(q) : nullptr;
        if (!text)
            return;
        const QByteArray name(text);
        const QByteArray full = QByteArray::fromPercentEncoding(icalparameter_get_xvalue(exact));
        // What follows the read name may be nothing but blanks and control characters: "plan" with
        // "plan%20" becomes "plan " again. After a change to "draft" the exact form no longer
        // starts with the name and is passed over.
        if (full.size() > name.size() && full.startsWith(name) &&
            std::all_of(full.begin() + name.size(), full.end(), trimmedAtEnd))
            icalparameter_set_xvalue(q, full.constData());
    });
}

// A calendar time brought to local time. An invalid local stands for a property that is missing or
// unreadable; date marks a whole day, held as local midnight.
struct Time
{
    QDateTime local;
    bool date = false;
};

// The form of the value picks the way: a date stays the same calendar day, a UTC time or one with
// a known zone is converted, and a time without a zone, or with one Qt does not know, is taken as
// local time as it stands.
Time timeOf(icalproperty* p)
{
    if (!p)
        return {};
    const icaltimetype t = icalvalue_get_datetime(icalproperty_get_value(p));
    if (icaltime_is_null_time(t) || !icaltime_is_valid_time(t))
        return {};
    const QDate date(t.year, t.month, t.day);
    if (t.is_date)
        return {QDateTime(date, QTime(0, 0)), true};
    const QTime time(t.hour, t.minute, t.second);
    if (icaltime_is_utc(t))
        return {QDateTime(date, time, QTimeZone::utc()).toLocalTime(), false};
    const char* tzid = icalproperty_get_parameter_as_string(p, "TZID");
    if (tzid) {
        QString id = QString::fromUtf8(tzid);
        // Some writers put a path before the zone name ("/citadel.org/.../Europe/Berlin").
        const QTimeZone zone(id.toUtf8());
        if (zone.isValid())
            return {QDateTime(date, time, zone).toLocalTime(), false};
        // Only the last two parts are tried: "/a/b/Europe/Berlin" leaves "Europe/Berlin". An id of
        // a single part has nothing more to try and falls through to local time.
        const QStringList parts = id.split(QLatin1Char('/'));
        if (parts.size() >= 2) {
            const QTimeZone tail((parts.at(parts.size() - 2) + QLatin1Char('/') + parts.last()).toUtf8());
            if (tail.isValid())
                return {QDateTime(date, time, tail).toLocalTime(), false};
        }
    }
    return {QDateTime(date, time), false};
}

icaltimetype icalTime(const QDateTime& local, bool date)
{
    icaltimetype t = icaltime_null_time();
    // A date is taken from the local calendar and not turned into UTC: midnight on 10 June at
    // UTC+2 is 22:00 on 9 June in UTC, which would move the day. A time goes out in UTC and so
    // needs no time zone component beside it.
    if (date) {
        const QDate d = local.date();
        t.year = d.year();
        t.month = d.month();
        t.day = d.day();
        t.is_date = 1;
        return t;
    }
    const QDateTime utc = local.toUTC();
    t.year = utc.date().year();
    t.month = utc.date().month();
    t.day = utc.date().day();
    t.hour = utc.time().hour();
    t.minute = utc.time().minute();
    t.second = utc.time().second();
    t.zone = icaltimezone_get_utc_timezone();
    return t;
}

// Puts one property in place of all of the kind, or none when local is invalid, which is how a
// date is cleared. A caller that needs the old value or its whole-day form must read it before the
// call.
void setTime(icalcomponent* c, icalproperty_kind kind, const QDateTime& local, bool date)
{
    icalproperty* p;
    // Each pass asks for the first one again, since the property just removed is freed. Removing
    // hands it over to us, hence the free.
    while ((p = icalcomponent_get_first_property(c, kind))) {
        icalcomponent_remove_property(c, p);
        icalproperty_free(p);
    }
    if (!local.isValid())
        return;
    p = icalproperty_new(kind);
    icalproperty_set_value(
        p, date ? icalvalue_new_date(icalTime(local, true)) : icalvalue_new_datetime(icalTime(local, false)));
    icalcomponent_add_property(c, p);
}

void removeAll(icalcomponent* c, icalproperty_kind kind)
{
    icalproperty* p;
    while ((p = icalcomponent_get_first_property(c, kind))) {
        icalcomponent_remove_property(c, p);
        icalproperty_free(p);
    }
}

// An empty text leaves the item without the property; text() reads a missing property as an empty
// string, so the two agree.
void setText(icalcomponent* c, icalproperty_kind kind, const QString& text)
{
    removeAll(c, kind);
    if (text.isEmpty())
        return;
    icalproperty* p = icalproperty_new(kind);
    icalproperty_set_value(p, icalvalue_new_text(toIcal(text).constData()));
    icalcomponent_add_property(c, p);
}

// The first property of the kind counts. Any further ones stay in the tree until setText() or
// removeAll() clears the kind.
QString text(icalcomponent* c, icalproperty_kind kind)
{
    icalproperty* p = icalcomponent_get_first_property(c, kind);
    return p ? fromIcal(icalvalue_get_text(icalproperty_get_value(p))) : QString();
}

// The name matches in any case, so setExtra() also replaces a property that another program wrote
// in small letters.
icalproperty* findX(icalcomponent* c, const QByteArray& name)
{
    for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_X_PROPERTY); p;
         p = icalcomponent_get_next_property(c, ICAL_X_PROPERTY))
        if (qstricmp(icalproperty_get_x_name(p), name.constData()) == 0)
            return p;
    return nullptr;
}

// A data URL: its bytes, base64 or percent-encoded.
QByteArray dataOfUrl(const QByteArray& url)
{
    // "data:text/plain;base64,QUI=" gives "AB" and "data:,a%20b" gives "a b". Without a comma
    // there is no data part, and the result is empty.
    const qsizetype comma = url.indexOf(',');
    if (comma < 0)
        return {};
    const QByteArray data = url.mid(comma + 1);
    return url.left(comma).toLower().endsWith(";base64") ? QByteArray::fromBase64(data)
                                                         : QByteArray::fromPercentEncoding(data);
}

QString addressOf(icalproperty* p)
{
    // The scheme is matched in any case and its seven characters are cut off; a value without it
    // is returned whole.
    QString value = QString::fromUtf8(icalproperty_get_value_as_string(p));
    if (value.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
        value = value.mid(7);
    return value;
}

QString nameOf(icalproperty* p)
{
    const char* cn = icalproperty_get_parameter_as_string(p, "CN");
    return cn ? QString::fromUtf8(cn) : QString();
}

// The first alarm stands for the item's reminder, and null means that there is none. Further
// alarms are neither read nor changed, save that switching the reminder off removes them too.
icalcomponent* firstAlarm(icalcomponent* c)
{
    return icalcomponent_get_first_component(c, ICAL_VALARM_COMPONENT);
}

// A parameter value quoted as libical quotes one: "^", a line break and '"' as "^^", "^n" and "^'", another
// control character as a blank.
QByteArray quotedParameter(const QByteArray& value)
{
    // The value a^b with a blank at its end comes out as "a^^b ", quotes included. A tab stays a
    // tab.
    QByteArray quoted = "\"";
    for (const char c : value) {
        if (c == '^')
            quoted += "^^";
        else if (c == '\n')
            quoted += "^n";
        else if (c == '"')
            quoted += "^'";
        else
            quoted += c != '\t' && trimmedAtEnd(c) ? ' ' : c;
    }
    return quoted + '"';
}

// Puts each quoted value in the place of its mark (the mark and eight digits of its number) and folds each
// content line that held one anew: 75 bytes a line, never inside a character.
QByteArray withQuoted(const QByteArray& text, const QByteArray& mark, const QList<QByteArray>& quoted)
{
    constexpr qsizetype Width = 75;
    QByteArray out;
    out.reserve(text.size() + text.size() / 8);
    qsizetype pos = 0;
    while (pos < text.size()) {
        qsizetype end = pos;
        // A content line goes on as long as the next physical line starts with a blank, so end
        // moves past one break after another until something else follows or the text is over.
        do {
            end = text.indexOf("\r\n", end);
            end = end < 0 ? text.size() : end + 2;
        } while (end < text.size() && text.at(end) == ' ');
        const QByteArrayView lines = QByteArrayView(text).sliced(pos, end - pos);
        pos = end;
        // Unfolding comes before the search because a fold may lie in the middle of a mark. A line
        // that turns out to hold no mark goes out with its bytes and folds as they were.
        QByteArray line = lines.toByteArray().replace("\r\n ", "");
        if (line.endsWith("\r\n"))
            line.chop(2);
        if (!line.contains(mark)) {
            out += lines;
            continue;
        }
        // The mark followed by 00000002 stands for quoted.at(2). The search goes on behind the
        // value put in, so the bytes of a value are not searched for marks themselves.
        for (qsizetype at = line.indexOf(mark); at >= 0; at = line.indexOf(mark, at)) {
            const QByteArray& value = quoted.at(line.mid(at + mark.size(), 8).toInt());
            line.replace(at, mark.size() + 8, value);
            at += value.size();
        }
        for (qsizetype from = 0; from < line.size();) {
            // The blank that opens a continuation line counts towards its 75 bytes, which leaves
            // 74 for the text: a line of 160 ASCII bytes goes out in pieces of 75, 74 and 11.
            qsizetype to = std::min(line.size(), from + (from == 0 ? Width : Width - 1));
            // Bytes of the form 10xxxxxx continue a UTF-8 character, so the cut moves back to
            // where the character starts. The bound from + 1 keeps at least one byte in each
            // piece, so the loop also ends on malformed text.
            while (to < line.size() && to > from + 1 && (uchar(line.at(to)) & 0xC0) == 0x80)
                --to;
            if (from > 0)
                out += ' ';
            out += QByteArrayView(line).sliced(from, to - from);
            out += "\r\n";
            from = to;
        }
    }
    return out;
}

// The text of a calendar as libical writes it, with what its writer leaves out of a parameter value:
// libical reads "^^", "^n" and "^'" as "^", a line break and '"', but writes "^" as it is; and it reads an
// unquoted value without the blanks at its end, but quotes only a value with ",", ":" or ";". The values
// are written so, and left as they were.
QByteArray icalText(icalcomponent* root)
{
    // A parameter whose value is changed for the writing, with the value to put back afterwards.
    struct Kept
    {
        icalparameter* parameter;
        QByteArray value;
    };
    QList<Kept> kept;
    QList<QByteArray> quoted;
    // The fresh UUID keeps the mark from occurring in the calendar's own text. It consists of
    // letters and digits, so libical writes it without quotes.
    const QByteArray mark = "VUSK" + QUuid::createUuid().toByteArray(QUuid::Id128);
    forEachProperty(root, [&](icalproperty* p) {
        for (icalparameter* q = icalproperty_get_first_parameter(p, ICAL_ANY_PARAMETER); q;
             q = icalproperty_get_next_parameter(p, ICAL_ANY_PARAMETER)) {
            // A value of a kind libical names (ENCODING=BASE64) has no text.
            const char* text = icalparameter_get_xvalue(q);
            const QByteArray value(text ? text : "");
            const bool blankEnd = !value.isEmpty() && (trimmedAtEnd(value.front()) || trimmedAtEnd(value.back()));
            if (!blankEnd && !value.contains('^'))
                continue;
            kept.append({q, value});
            // A value with a blank at either end needs quotes that libical would not write, so a
            // mark holds its place until withQuoted() puts the quoted form there. A caret alone
            // needs no quotes: a^b is handed over as a^^b.
            if (blankEnd) {
                const QByteArray marked = mark + QByteArray::number(quoted.size()).rightJustified(8, '0');
                icalparameter_set_xvalue(q, marked.constData());
                quoted.append(quotedParameter(value));
            } else {
                icalparameter_set_xvalue(q, QByteArray(value).replace("^", "^^").constData());
            }
        }
    });
    // The _r form returns a buffer that is the caller's to free.
    char* text = icalcomponent_as_ical_string_r(root);
    const QByteArray bytes(text);
    free(text);
    // The tree lives on after the writing and must keep neither marks nor doubled carets: the next
    // save would turn a^^b into a^^^^b.
    for (const Kept& k : kept)
        icalparameter_set_xvalue(k.parameter, k.value.constData());
    return quoted.isEmpty() ? bytes : withQuoted(bytes, mark, quoted);
}

// libical's own reader of a text looks for the end of a line anew for every 80 bytes it takes: quadratic in
// the length of a line. The store hands it the same pieces from lines found once.
struct Pieces
{
    explicit Pieces(const QByteArray& bytes)
        : reader(bytes)
    {}
    CalendarText::LineReader reader;
    // The line being handed out, and below it the number of its bytes already given. When the two
    // meet, nextPiece() asks for the next line.
    QByteArrayView line;
    qsizetype taken = 0;
};

char* nextPiece(char* out, size_t size, void* data)
{
    auto* pieces = static_cast<Pieces*>(data);
    if (pieces->taken >= pieces->line.size()) {
        pieces->line = pieces->reader.Next();
        pieces->taken = 0;
        // An empty view is taken as the end of the text, and null tells the parser so.
        if (pieces->line.isEmpty())
            return nullptr;
    }
    // One byte of the buffer is kept for the closing NUL. With a buffer of 80 bytes a line of 200
    // goes out in pieces of 79, 79 and 42.
    const qsizetype length = std::min(pieces->line.size() - pieces->taken, qsizetype(size) - 1);
    memcpy(out, pieces->line.data() + pieces->taken, size_t(length));
    pieces->taken += length;
    // A CR alone that ends a line is taken as a LF, as libical does.
    if (pieces->taken == pieces->line.size() && out[length - 1] == '\r')
        out[length - 1] = '\n';
    out[length] = '\0';
    return out;
}

// The tree returned belongs to the caller, who frees it with icalcomponent_free(). innerCr is set
// after the parsing, once the reader has gone through the lines.
icalcomponent* parseText(const QByteArray& bytes, bool* innerCr)
{
    Pieces pieces(bytes);
    icalparser* parser = icalparser_new();
    icalparser_set_gen_data(parser, &pieces);
    // The error state is global to libical: malformed data is made non-fatal for this parse, so
    // that it cannot end the program, and the former state is put back for everyone else.
    const icalerrorstate state = icalerror_get_error_state(ICAL_MALFORMEDDATA_ERROR);
    icalerror_set_error_state(ICAL_MALFORMEDDATA_ERROR, ICAL_ERROR_NONFATAL);
    icalcomponent* root = icalparser_parse(parser, nextPiece);
    icalerror_set_error_state(ICAL_MALFORMEDDATA_ERROR, state);
    icalparser_free(parser);
    *innerCr = pieces.reader.InnerCr();
    return root;
}

// A CR inside a line is read by libical into the value and dropped when the value is written: in a text it
// is taken as the line break it stands for, as a CR the store is given is.
void crAsLineBreak(icalcomponent* c)
{
    forEachProperty(c, [](icalproperty* p) {
        icalvalue* v = icalproperty_get_value(p);
        const icalvalue_kind kind = v ? icalvalue_isa(v) : ICAL_NO_VALUE;
        // Only these two kinds hold free text; a date, a number or an address is left as it was
        // read.
        if (kind != ICAL_TEXT_VALUE && kind != ICAL_X_VALUE)
            return;
        QByteArray text(kind == ICAL_TEXT_VALUE ? icalvalue_get_text(v) : icalvalue_get_x(v));
        if (!text.contains('\r'))
            return;
        text.replace("\r\n", "\n").replace('\r', '\n');
        if (kind == ICAL_TEXT_VALUE)
            icalvalue_set_text(v, text.constData());
        else
            icalvalue_set_x(v, text.constData());
    });
}

// PRIORITY runs from 1, the highest, to 9, and 0 means undefined. 1 to 4 give 2, 5 gives 1 and 6
// upwards gives 0; a missing property comes in as 0 and gives 1. write() stores 1, 5 or 9, which
// read back as 2, 1 and 0.
int importanceOf(int priority)
{
    if (priority >= 1 && priority <= 4)
        return 2;
    if (priority >= 6)
        return 0;
    return 1;
}

} // namespace

CalendarItem::CalendarItem(ItemKind kind, std::shared_ptr<MailFolder> folder, QString path)
    : MailItem(kind, std::move(folder), std::move(path))
{}

// Freeing the calendar frees the item inside it as well, so m_item gets no call of its own.
CalendarItem::~CalendarItem()
{
    if (m_calendar)
        icalcomponent_free(m_calendar);
}

// The new tree is built apart and taken over only when an item was found in it. On false the
// former tree, item and kind are therefore still in place.
bool CalendarItem::parse(const QByteArray& bytes)
{
    // The text passed the limits (refusal) before it comes here: libical's parser recurses into nested
    // components.
    bool innerCr = false;
    icalcomponent* root = parseText(bytes, &innerCr);
    if (root && innerCr) {
        // The item reads as a save of it would read: what libical writes otherwise than it read (a CR in a
        // parameter) is read as written.
        crAsLineBreak(root);
        const QByteArray text = icalText(root);
        icalcomponent_free(root);
        root = parseText(text, &innerCr);
    }
    if (!root)
        return false;
    // A bare event, task or journal entry gets a calendar around it, so that the search below and
    // serialize() can count on a calendar at the root.
    if (icalcomponent_isa(root) != ICAL_VCALENDAR_COMPONENT) {
        icalcomponent* wrapper = icalcomponent_new(ICAL_VCALENDAR_COMPONENT);
        icalcomponent_add_component(wrapper, root);
        root = wrapper;
    }
    icalcomponent* item = nullptr;
    ItemKind kind = m_kind;
    // The first event, task or journal entry is the item, and it decides the kind, whatever the
    // object was made with. Components passed over, such as a time zone ahead of it, stay in the
    // tree and are written out again.
    for (icalcomponent* c = icalcomponent_get_first_component(root, ICAL_ANY_COMPONENT); c && !item;
         c = icalcomponent_get_next_component(root, ICAL_ANY_COMPONENT)) {
        switch (icalcomponent_isa(c)) {
        case ICAL_VEVENT_COMPONENT:
            item = c;
            kind = ItemKind::Appointment;
            break;
        case ICAL_VTODO_COMPONENT:
            item = c;
            kind = ItemKind::Task;
            break;
        case ICAL_VJOURNAL_COMPONENT:
            item = c;
            kind = ItemKind::Note;
            break;
        default:
            break;
        }
    }
    if (!item) {
        icalcomponent_free(root);
        return false;
    }
    readExactNames(root);
    if (m_calendar)
        icalcomponent_free(m_calendar);
    m_calendar = root;
    m_item = item;
    m_kind = kind;
    return true;
}

// Starts an empty item of the present kind in place of any former tree. The item gets a random
// UID, and one moment serves for both DTSTAMP and CREATED, the two properties that
// ownCreationTime() looks at.
void CalendarItem::makeKey()
{
    if (m_calendar)
        icalcomponent_free(m_calendar);
    m_calendar = icalcomponent_new(ICAL_VCALENDAR_COMPONENT);
    icalcomponent_add_property(m_calendar, icalproperty_new_version("2.0"));
    icalcomponent_add_property(m_calendar, icalproperty_new_prodid("-//vusk//Sync//DE"));
    const icalcomponent_kind kind = m_kind == ItemKind::Task   ? ICAL_VTODO_COMPONENT
                                    : m_kind == ItemKind::Note ? ICAL_VJOURNAL_COMPONENT
                                                               : ICAL_VEVENT_COMPONENT;
    m_item = icalcomponent_new(kind);
    icalcomponent_add_component(m_calendar, m_item);
    icalcomponent_set_uid(m_item, QUuid::createUuid().toString(QUuid::WithoutBraces).toUtf8().constData());
    const QDateTime now = QDateTime::currentDateTime();
    setTime(m_item, ICAL_DTSTAMP_PROPERTY, now, false);
    setTime(m_item, ICAL_CREATED_PROPERTY, now, false);
}

// Const for the caller, yet icalText() changes parameter values in the tree for a moment and puts
// them back. Two threads must therefore not serialize the same item at once, nor may one read it
// meanwhile.
QByteArray CalendarItem::serialize() const
{
    return m_calendar ? icalText(m_calendar) : QByteArray();
}

bool CalendarItem::setOwnKey(const QString& key)
{
    if (!m_item)
        return false;
    icalcomponent_set_uid(m_item, key.toUtf8().constData());
    return true;
}

QString CalendarItem::keyOf(const QByteArray& bytes) const
{
    return ItemKey::OfCalendar(bytes);
}

qint64 CalendarItem::readLimit() const
{
    return CalendarText::MaxBytes;
}

QString CalendarItem::refusal(const QByteArray& bytes) const
{
    return CalendarText::Refusal(bytes);
}

// DTSTAMP stands in where the writer left CREATED out or it cannot be read. With neither, the
// result is an invalid time.
QDateTime CalendarItem::ownCreationTime() const
{
    if (!m_item)
        return {};
    Time created = timeOf(icalcomponent_get_first_property(m_item, ICAL_CREATED_PROPERTY));
    if (!created.local.isValid())
        created = timeOf(icalcomponent_get_first_property(m_item, ICAL_DTSTAMP_PROPERTY));
    return created.local;
}

// No result means that this kind of item has no such field, as opposed to the empty text, zero or
// default given for a property that is missing. Fields common to all kinds come first, and a note
// ends after those.
std::optional<QString> CalendarItem::read(const QString& name) const
{
    if (!m_item)
        return std::nullopt;
    const QByteArray key = name.toLatin1();
    if (key == "Subject")
        return text(m_item, ICAL_SUMMARY_PROPERTY);
    if (key == "Body") {
        const QString description = text(m_item, ICAL_DESCRIPTION_PROPERTY);
        if (m_kind != ItemKind::Note)
            return description;
        // A note's text is its subject as the first line, then the rest.
        const QString subject = text(m_item, ICAL_SUMMARY_PROPERTY);
        // The subject "Milk" with the description "two litres" reads as two lines. Without a
        // description the subject stands alone, with no line break after it.
        return description.isEmpty() ? subject : subject + QLatin1String("\r\n") + description;
    }
    if (key == "Categories") {
        // One property may hold several words parted by commas, and there may be several
        // properties: "a,b" and "c" together read as "a; b; c".
        QStringList words;
        for (icalproperty* p = icalcomponent_get_first_property(m_item, ICAL_CATEGORIES_PROPERTY); p;
             p = icalcomponent_get_next_property(m_item, ICAL_CATEGORIES_PROPERTY))
            for (const QString& w :
                 fromIcal(icalproperty_get_categories(p)).split(QLatin1Char(','), Qt::SkipEmptyParts))
                words.append(w.trimmed());
        return words.join(QLatin1String("; "));
    }
    if (key == "Importance") {
        icalproperty* p = icalcomponent_get_first_property(m_item, ICAL_PRIORITY_PROPERTY);
        return QString::number(importanceOf(p ? icalproperty_get_priority(p) : 0));
    }
    if (key == "Sensitivity") {
        icalproperty* p = icalcomponent_get_first_property(m_item, ICAL_CLASS_PROPERTY);
        // A missing CLASS counts as public, its default in iCalendar. The number 1 is not given
        // out: write() stores 1 as private, which reads back as 2.
        const icalproperty_class c = p ? icalproperty_get_class(p) : ICAL_CLASS_PUBLIC;
        return QString::number(c == ICAL_CLASS_PRIVATE ? 2 : c == ICAL_CLASS_CONFIDENTIAL ? 3 : 0);
    }
    if (m_kind == ItemKind::Note)
        return std::nullopt;
    if (key == "IsRecurring")
        return ItemText::Bool(icalcomponent_get_first_property(m_item, ICAL_RRULE_PROPERTY) != nullptr);
    if (key == "ReminderSet")
        return ItemText::Bool(firstAlarm(m_item) != nullptr);
    if (m_kind == ItemKind::Appointment) {
        const Time start = timeOf(icalcomponent_get_first_property(m_item, ICAL_DTSTART_PROPERTY));
        Time end = timeOf(icalcomponent_get_first_property(m_item, ICAL_DTEND_PROPERTY));
        // An event may give its length by DURATION instead of DTEND, or give neither. Then a
        // whole-day event lasts 24 hours and one with a time ends as it begins: the date 10 June
        // alone ends on 11 June at midnight, with a Duration of 1440, unless the clocks change
        // that day.
        if (!end.local.isValid() && start.local.isValid()) {
            icalproperty* d = icalcomponent_get_first_property(m_item, ICAL_DURATION_PROPERTY);
            const int seconds = d ? icaldurationtype_as_int(icalproperty_get_duration(d)) : (start.date ? 86400 : 0);
            end = {start.local.addSecs(seconds), start.date};
        }
        if (key == "Start")
            return ItemText::Date(start.local);
        if (key == "End")
            return ItemText::Date(end.local);
        if (key == "AllDayEvent")
            return ItemText::Bool(start.date);
        // Whole minutes, with the rest cut off: 90 seconds read as 1. Without a start the answer
        // is 0.
        if (key == "Duration")
            return QString::number(start.local.isValid() ? start.local.secsTo(end.local) / 60 : 0);
        if (key == "Location")
            return text(m_item, ICAL_LOCATION_PROPERTY);
        if (key == "BusyStatus") {
            icalproperty* p = icalcomponent_get_first_property(m_item, ICAL_TRANSP_PROPERTY);
            // TRANSP tells only two states apart. Anything but transparent, a missing property
            // included, reads as 2, so a 1 given to write() comes back as 2.
            return QString::number(p && icalproperty_get_transp(p) == ICAL_TRANSP_TRANSPARENT ? 0 : 2);
        }
        if (key == "ReminderMinutesBeforeStart") {
            icalcomponent* alarm = firstAlarm(m_item);
            icalproperty* trigger = alarm ? icalcomponent_get_first_property(alarm, ICAL_TRIGGER_PROPERTY) : nullptr;
            const icaltriggertype t = trigger ? icalproperty_get_trigger(trigger) : icaltriggertype{};
            // A trigger before the start is negative, so the sign is turned: -900 seconds read as
            // 15 minutes.
            return QString::number(trigger ? -icaldurationtype_as_int(t.duration) / 60 : 0);
        }
        if (key == "Organizer") {
            icalproperty* p = icalcomponent_get_first_property(m_item, ICAL_ORGANIZER_PROPERTY);
            return p ? (nameOf(p).isEmpty() ? addressOf(p) : nameOf(p)) : QString();
        }
        if (key == "RequiredAttendees" || key == "OptionalAttendees" || key == "Resources") {
            // These numbers are the types that recipients() gives out, so both places must change
            // together.
            const int wanted = key == "RequiredAttendees" ? 1 : key == "OptionalAttendees" ? 2 : 3;
            QStringList names;
            for (const ItemRecipient& r : recipients())
                if (r.type == wanted)
                    names.append(r.name.isEmpty() ? r.address : r.name);
            return names.join(QLatin1String("; "));
        }
    }
    if (m_kind == ItemKind::Task) {
        // Only the day is given, even where the property holds a time. A missing or unreadable
        // property gives ItemText::NoDate and not an absent result.
        auto dateOf = [&](icalproperty_kind kind) {
            const Time t = timeOf(icalcomponent_get_first_property(m_item, kind));
            return t.local.isValid() ? ItemText::DateOnly(t.local.date()) : ItemText::NoDate;
        };
        if (key == "DueDate")
            return dateOf(ICAL_DUE_PROPERTY);
        if (key == "StartDate")
            return dateOf(ICAL_DTSTART_PROPERTY);
        if (key == "DateCompleted")
            return dateOf(ICAL_COMPLETED_PROPERTY);
        if (key == "PercentComplete") {
            icalproperty* p = icalcomponent_get_first_property(m_item, ICAL_PERCENTCOMPLETE_PROPERTY);
            return QString::number(p ? icalproperty_get_percentcomplete(p) : 0);
        }
        icalproperty* status = icalcomponent_get_first_property(m_item, ICAL_STATUS_PROPERTY);
        const icalproperty_status s = status ? icalproperty_get_status(status) : ICAL_STATUS_NEEDSACTION;
        if (key == "Status") {
            // The extra value goes before STATUS: write() keeps the number 3 there, as it has no
            // status of its own among those mapped here, and STATUS then says NEEDS-ACTION.
            if (!extra(name).isEmpty())
                return extra(name);
            return QString::number(s == ICAL_STATUS_INPROCESS   ? 1
                                   : s == ICAL_STATUS_COMPLETED ? 2
                                   : s == ICAL_STATUS_CANCELLED ? 4
                                                                : 0);
        }
        if (key == "Complete")
            return ItemText::Bool(s == ICAL_STATUS_COMPLETED);
        if (key == "ReminderTime") {
            icalcomponent* alarm = firstAlarm(m_item);
            icalproperty* trigger = alarm ? icalcomponent_get_first_property(alarm, ICAL_TRIGGER_PROPERTY) : nullptr;
            if (!trigger)
                return ItemText::NoDate;
            const icaltriggertype t = icalproperty_get_trigger(trigger);
            // A trigger at a fixed time is kept in UTC, which is also how write() stores it, and
            // goes before any duration.
            if (!icaltime_is_null_time(t.time))
                return ItemText::Date(QDateTime(QDate(t.time.year, t.time.month, t.time.day),
                                                QTime(t.time.hour, t.time.minute, t.time.second),
                                                QTimeZone::utc())
                                          .toLocalTime());
            // A relative trigger is counted from the due date, or from the start when there is
            // none. A task due on 10 June as a whole day, with a trigger of -900 seconds, gives 9
            // June 23:45; with neither date there is no time to give.
            Time due = timeOf(icalcomponent_get_first_property(m_item, ICAL_DUE_PROPERTY));
            if (!due.local.isValid())
                due = timeOf(icalcomponent_get_first_property(m_item, ICAL_DTSTART_PROPERTY));
            return due.local.isValid() ? ItemText::Date(due.local.addSecs(icaldurationtype_as_int(t.duration)))
                                       : ItemText::NoDate;
        }
    }
    return std::nullopt;
}

// True means written. False means refused: no item, a value that does not parse, or a field that
// is known but not set this way. No result means that the name is not handled for this kind of
// item. Names must match exactly, case included.
std::optional<bool> CalendarItem::write(const QString& name, const QString& value)
{
    if (!m_item)
        return false;
    const QByteArray key = name.toLatin1();
    if (key == "Subject") {
        setText(m_item, ICAL_SUMMARY_PROPERTY, value);
        return true;
    }
    if (key == "Body") {
        if (m_kind == ItemKind::Note) {
            // The first line is the note's subject.
            QString rest = value;
            rest.replace(QLatin1String("\r\n"), QLatin1String("\n"));
            // Lines A, B and C give the summary A and a description of B and C, which read() joins
            // again. A single line also clears the description, so that no old text is left under
            // a new subject.
            const qsizetype lf = rest.indexOf(QLatin1Char('\n'));
            setText(m_item, ICAL_SUMMARY_PROPERTY, lf < 0 ? rest : rest.left(lf));
            setText(m_item, ICAL_DESCRIPTION_PROPERTY, lf < 0 ? QString() : rest.mid(lf + 1));
        } else {
            setText(m_item, ICAL_DESCRIPTION_PROPERTY, value);
        }
        return true;
    }
    if (key == "Categories") {
        removeAll(m_item, ICAL_CATEGORIES_PROPERTY);
        // Each word gets a property of its own. Both separators are taken, so a list that read()
        // joined with "; " is split into the same words again, and parts of blanks alone are
        // dropped.
        for (const QString& w : value.split(QRegularExpression(QStringLiteral("[;,]")), Qt::SkipEmptyParts))
            if (!w.trimmed().isEmpty())
                icalcomponent_add_property(m_item, icalproperty_new_categories(w.trimmed().toUtf8().constData()));
        return true;
    }
    if (key == "Importance" || key == "Sensitivity" || key == "PercentComplete" || key == "Duration" ||
        key == "ReminderMinutesBeforeStart" || key == "BusyStatus" || key == "Status") {
        bool valid = false;
        // The number is checked before the kind: a text that is no number gives false even for a
        // field this kind does not have, while a good number then ends in the last branch without
        // a result.
        const int number = ItemText::ParseInt(value, &valid);
        if (!valid)
            return false;
        if (key == "Importance") {
            removeAll(m_item, ICAL_PRIORITY_PROPERTY);
            icalcomponent_add_property(m_item, icalproperty_new_priority(number >= 2 ? 1 : number <= 0 ? 9 : 5));
        } else if (key == "Sensitivity") {
            removeAll(m_item, ICAL_CLASS_PROPERTY);
            icalcomponent_add_property(m_item,
                                       icalproperty_new_class(number == 3   ? ICAL_CLASS_CONFIDENTIAL
                                                              : number >= 1 ? ICAL_CLASS_PRIVATE
                                                                            : ICAL_CLASS_PUBLIC));
        } else if (key == "PercentComplete" && m_kind == ItemKind::Task) {
            removeAll(m_item, ICAL_PERCENTCOMPLETE_PROPERTY);
            // PERCENT-COMPLETE runs from 0 to 100 in iCalendar, so 150 is stored as 100 and -5 as
            // 0.
            icalcomponent_add_property(m_item, icalproperty_new_percentcomplete(std::clamp(number, 0, 100)));
        } else if (key == "Status" && m_kind == ItemKind::Task) {
            removeAll(m_item, ICAL_STATUS_PROPERTY);
            const icalproperty_status s = number == 1   ? ICAL_STATUS_INPROCESS
                                          : number == 2 ? ICAL_STATUS_COMPLETED
                                          : number == 4 ? ICAL_STATUS_CANCELLED
                                                        : ICAL_STATUS_NEEDSACTION;
            icalcomponent_add_property(m_item, icalproperty_new_status(s));
            // The empty string removes the extra value; otherwise an earlier 3 would go on hiding
            // the new STATUS from read().
            setExtra(name, number == 3 ? QStringLiteral("3") : QString());
        } else if (key == "Duration" && m_kind == ItemKind::Appointment) {
            const Time start = timeOf(icalcomponent_get_first_property(m_item, ICAL_DTSTART_PROPERTY));
            if (!start.local.isValid())
                return false;
            // An event may not have both DTEND and DURATION, so the old length goes before the end
            // is set. The end takes the form of the start: a whole day from 10 June with 1440
            // minutes gets the date 11 June as its end.
            removeAll(m_item, ICAL_DURATION_PROPERTY);
            setTime(m_item, ICAL_DTEND_PROPERTY, start.local.addSecs(qint64(number) * 60), start.date);
        } else if (key == "ReminderMinutesBeforeStart" && m_kind == ItemKind::Appointment) {
            // This makes sure that there is an alarm, so firstAlarm() cannot return null below. An
            // alarm already there is kept and only its trigger changes.
            write(QStringLiteral("ReminderSet"), ItemText::Bool(true));
            icalcomponent* alarm = firstAlarm(m_item);
            removeAll(alarm, ICAL_TRIGGER_PROPERTY);
            icaltriggertype trigger{};
            // The null time tells libical that the duration counts. 30 minutes become -1800
            // seconds, that is, before the start.
            trigger.time = icaltime_null_time();
            trigger.duration = icaldurationtype_from_int(-number * 60);
            icalcomponent_add_property(alarm, icalproperty_new_trigger(trigger));
        } else if (key == "BusyStatus" && m_kind == ItemKind::Appointment) {
            removeAll(m_item, ICAL_TRANSP_PROPERTY);
            icalcomponent_add_property(
                m_item, icalproperty_new_transp(number == 0 ? ICAL_TRANSP_TRANSPARENT : ICAL_TRANSP_OPAQUE));
        } else {
            return std::nullopt;
        }
        return true;
    }
    if (key == "ReminderSet") {
        const bool on = ItemText::ParseBool(value);
        icalcomponent* alarm;
        if (!on) {
            // All alarms go, not just the first, because read() reports a reminder as long as one
            // is left.
            while ((alarm = firstAlarm(m_item))) {
                icalcomponent_remove_component(m_item, alarm);
                icalcomponent_free(alarm);
            }
        } else if (!firstAlarm(m_item)) {
            // A new alarm is made only where there is none, so switching on twice does not reset
            // the trigger. It starts at 15 minutes ahead until a time or a number of minutes is
            // written.
            alarm = icalcomponent_new(ICAL_VALARM_COMPONENT);
            icalcomponent_add_property(alarm, icalproperty_new_action(ICAL_ACTION_DISPLAY));
            // iCalendar requires a description in an alarm of the DISPLAY kind.
            icalcomponent_add_property(alarm, icalproperty_new_description("Erinnerung"));
            icaltriggertype trigger{};
            trigger.time = icaltime_null_time();
            trigger.duration = icaldurationtype_from_int(-15 * 60);
            icalcomponent_add_property(alarm, icalproperty_new_trigger(trigger));
            icalcomponent_add_component(m_item, alarm);
        }
        return true;
    }
    const bool appointment = m_kind == ItemKind::Appointment;
    const bool task = m_kind == ItemKind::Task;
    if ((appointment && (key == "Start" || key == "End")) ||
        (task && (key == "DueDate" || key == "StartDate" || key == "DateCompleted" || key == "ReminderTime"))) {
        bool valid = true;
        // valid speaks of the text, time.isValid() of the date in it. A text that is accepted but
        // holds no date clears the property through setTime(), and for ReminderTime it removes the
        // alarms.
        const QDateTime time = ItemText::ParseDate(value, &valid);
        if (!valid)
            return false;
        if (key == "ReminderTime") {
            write(QStringLiteral("ReminderSet"), ItemText::Bool(time.isValid()));
            if (time.isValid()) {
                icalcomponent* alarm = firstAlarm(m_item);
                removeAll(alarm, ICAL_TRIGGER_PROPERTY);
                icaltriggertype trigger{};
                // A fixed time in UTC; the duration stays zero. The reminder therefore does not
                // move when the due date is changed later.
                trigger.time = icalTime(time, false);
                icalcomponent_add_property(alarm, icalproperty_new_trigger(trigger));
            }
            return true;
        }
        const icalproperty_kind kind = key == "Start" || key == "StartDate" ? ICAL_DTSTART_PROPERTY
                                       : key == "End"                       ? ICAL_DTEND_PROPERTY
                                       : key == "DueDate"                   ? ICAL_DUE_PROPERTY
                                                                            : ICAL_COMPLETED_PROPERTY;
        // An appointment keeps whole days while it is one; a task's dates are days.
        const Time before = timeOf(icalcomponent_get_first_property(m_item, ICAL_DTSTART_PROPERTY));
        // Midnight is what a whole day looks like in local time. An all-day appointment moved to
        // 00:00 of another day stays a date, but 09:30 makes it a date with a time. One that has
        // times keeps them even at 00:00, and COMPLETED always gets a time, as iCalendar demands.
        const bool midnight = time.time() == QTime(0, 0);
        const bool date = kind != ICAL_COMPLETED_PROPERTY && midnight && (task || before.date);
        if (kind == ICAL_DTEND_PROPERTY)
            removeAll(m_item, ICAL_DURATION_PROPERTY);
        setTime(m_item, kind, time, date);
        return true;
    }
    if (key == "AllDayEvent" && appointment) {
        const bool allDay = ItemText::ParseBool(value);
        // Both ends are rewritten in the same form, since DTSTART and DTEND must be of one type.
        // Switching on drops the time of day: a start at 09:30 becomes a plain date, and switching
        // off again leaves it at 00:00.
        const Time start = timeOf(icalcomponent_get_first_property(m_item, ICAL_DTSTART_PROPERTY));
        const Time end = timeOf(icalcomponent_get_first_property(m_item, ICAL_DTEND_PROPERTY));
        if (start.local.isValid())
            setTime(m_item, ICAL_DTSTART_PROPERTY, start.local, allDay);
        if (end.local.isValid())
            setTime(m_item, ICAL_DTEND_PROPERTY, end.local, allDay);
        return true;
    }
    if (key == "Complete" && task) {
        const bool done = ItemText::ParseBool(value);
        removeAll(m_item, ICAL_STATUS_PROPERTY);
        icalcomponent_add_property(m_item,
                                   icalproperty_new_status(done ? ICAL_STATUS_COMPLETED : ICAL_STATUS_NEEDSACTION));
        if (done)
            write(QStringLiteral("PercentComplete"), QStringLiteral("100"));
        return true;
    }
    if (key == "Location" && appointment) {
        setText(m_item, ICAL_LOCATION_PROPERTY, value);
        return true;
    }
    // read() works these out from the recurrence rule, the organizer and the attendees. They are
    // known names that cannot be set from a text, so the answer is false and not an absent result.
    if (key == "IsRecurring" || key == "Organizer" || key == "RequiredAttendees" || key == "OptionalAttendees" ||
        key == "Resources")
        return false;
    return std::nullopt;
}

// The name goes in capitals behind a prefix, so Status is kept as X-VUSK-STATUS. A missing value
// and an empty one look the same to the caller.
QString CalendarItem::extra(const QString& name) const
{
    icalproperty* p = m_item ? findX(m_item, QByteArray("X-VUSK-") + name.toUpper().toUtf8()) : nullptr;
    return p ? xText(p) : QString();
}

void CalendarItem::setExtra(const QString& name, const QString& value)
{
    if (!m_item)
        return;
    const QByteArray x = QByteArray("X-VUSK-") + name.toUpper().toUtf8();
    // Every property of the name goes; a duplicate left behind would be found by extra() in place
    // of the new value.
    while (icalproperty* p = findX(m_item, x)) {
        icalcomponent_remove_property(m_item, p);
        icalproperty_free(p);
    }
    if (!blankOnly(value))
        icalcomponent_add_property(m_item, newX(x, value));
}

// The pairs all use the property name X-VUSK-USER and differ in the X-NAME parameter. Two of the
// same name therefore come back as two pairs, in the order of the tree.
QList<QPair<QString, QString>> CalendarItem::userProperties() const
{
    QList<QPair<QString, QString>> result;
    if (!m_item)
        return result;
    for (icalproperty* p = icalcomponent_get_first_property(m_item, ICAL_X_PROPERTY); p;
         p = icalcomponent_get_next_property(m_item, ICAL_X_PROPERTY))
        if (qstricmp(icalproperty_get_x_name(p), "X-VUSK-USER") == 0) {
            const QString value = xText(p);
            result.append({paramText(xParam(p, "X-NAME")),
                           xParam(p, EmptyMark) && value == QLatin1String(EmptyValue) ? QString() : value});
        }
    return result;
}

// Replaces the whole list, so a pair left out is gone. A value of nothing but blanks is stored as
// an empty one and reads back empty.
void CalendarItem::setUserProperties(const QList<QPair<QString, QString>>& properties)
{
    if (!m_item)
        return;
    while (icalproperty* p = findX(m_item, "X-VUSK-USER")) {
        icalcomponent_remove_property(m_item, p);
        icalproperty_free(p);
    }
    for (const auto& [name, value] : properties) {
        const bool empty = blankOnly(value);
        icalproperty* p = newX("X-VUSK-USER", empty ? QLatin1String(EmptyValue) : value);
        icalparameter* param = icalparameter_new_x(toIcal(name).constData());
        icalparameter_set_xname(param, "X-NAME");
        addName(p, param, name);
        if (empty) {
            param = icalparameter_new_x("TRUE");
            icalparameter_set_xname(param, EmptyMark);
            icalproperty_add_parameter(p, param);
        }
        icalcomponent_add_property(m_item, p);
    }
}

QList<ItemRecipient> CalendarItem::recipients() const
{
    QList<ItemRecipient> result;
    if (!m_item)
        return result;
    for (icalproperty* p = icalcomponent_get_first_property(m_item, ICAL_ATTENDEE_PROPERTY); p;
         p = icalcomponent_get_next_property(m_item, ICAL_ATTENDEE_PROPERTY)) {
        const char* role = icalproperty_get_parameter_as_string(p, "ROLE");
        const QByteArray r = role ? QByteArray(role).toUpper() : QByteArray();
        const char* cutype = icalproperty_get_parameter_as_string(p, "CUTYPE");
        const bool resource = cutype && (qstricmp(cutype, "RESOURCE") == 0 || qstricmp(cutype, "ROOM") == 0);
        // A room or resource is 3 whatever its role. Of the others, optional participants and
        // non-participants are 2, and everyone else is 1, also without a ROLE, whose default is a
        // required participant.
        const int type = resource ? 3 : r == "OPT-PARTICIPANT" || r == "NON-PARTICIPANT" ? 2 : 1;
        result.append({nameOf(p), addressOf(p), type});
    }
    return result;
}

QList<ItemAttachment> CalendarItem::attachments() const
{
    QList<ItemAttachment> result;
    if (!m_item)
        return result;
    for (icalproperty* p = icalcomponent_get_first_property(m_item, ICAL_ATTACH_PROPERTY); p;
         p = icalcomponent_get_next_property(m_item, ICAL_ATTACH_PROPERTY)) {
        icalattach* attach = icalproperty_get_attach(p);
        icalparameter* filename = icalproperty_get_first_parameter(p, ICAL_FILENAME_PARAMETER);
        ItemAttachment a;
        a.fileName = paramText(filename ? filename : xParam(p, "X-FILENAME"));
        // Three forms are told apart: a data URL is decoded, any other URL gives an entry of type
        // 4 without data, and inline data is decoded from base64.
        const QByteArray url = attach && icalattach_get_is_url(attach) ? QByteArray(icalattach_get_url(attach)) : "";
        if (url.startsWith("data:")) {
            a.data = dataOfUrl(url);
        } else if (attach && icalattach_get_is_url(attach)) {
            a.type = 4;
        } else if (attach) {
            // Inline data is held as base64 text, the form in which addAttachment() hands it over.
            a.data = QByteArray::fromBase64(reinterpret_cast<const char*>(icalattach_get_data(attach)));
        }
        result.append(a);
    }
    return result;
}

bool CalendarItem::addAttachment(const QString& fileName, const QByteArray& data)
{
    if (!m_item)
        return false;
    // An empty binary value would be dropped as no value: an empty file is the empty data URL.
    const QByteArray encoded = data.toBase64();
    // dataOfUrl() finds nothing behind the comma, so attachments() gives the empty file back as
    // empty data.
    icalattach* attach = data.isEmpty() ? icalattach_new_from_url("data:,")
                                        : icalattach_new_from_data(encoded.constData(), nullptr, nullptr);
    icalproperty* p = icalproperty_new_attach(attach);
    // Drops the reference from the creation; the property holds one of its own.
    icalattach_unref(attach);
    if (!data.isEmpty()) {
        // The value of ATTACH is a URI by default, so both parameters are needed to tell a reader
        // that base64 data follows. The data URL of an empty file must go without them.
        icalproperty_add_parameter(p, icalparameter_new_encoding(ICAL_ENCODING_BASE64));
        icalproperty_add_parameter(p, icalparameter_new_value(ICAL_VALUE_BINARY));
    }
    addName(p, icalparameter_new_filename(toIcal(fileName).constData()), fileName);
    icalcomponent_add_property(m_item, p);
    return true;
}

// The position counts from 1, in the order in which attachments() lists them; 0, a negative number
// or one past the end gives false. Later attachments move up by one after a deletion, so several
// are best deleted from the highest position down.
bool CalendarItem::deleteAttachment(int position)
{
    int n = 0;
    for (icalproperty* p = icalcomponent_get_first_property(m_item, ICAL_ATTACH_PROPERTY); p;
         p = icalcomponent_get_next_property(m_item, ICAL_ATTACH_PROPERTY)) {
        if (++n == position) {
            icalcomponent_remove_property(m_item, p);
            icalproperty_free(p);
            return true;
        }
    }
    return false;
}
