/*
 * Keeps one mail as a GMime message tree and answers property reads and writes from it. The tree
 * comes from parse, for the bytes of a file, or from makeKey, for a blank mail; the other methods
 * work on that shared m_message and give an empty or failed result while there is none. Header
 * texts pass through MimeText in both directions, body texts through textOf and textBytes. Line
 * breaks are "\n" in the tree and "\r\n" towards callers. serialize turns the tree back into bytes
 * and gives multiparts new boundaries where they need them.
 */
#include "platform/mailstore/MessageItem.h"

#include "platform/mailstore/ItemKey.h"
#include "platform/mailstore/ItemText.h"
#include "platform/mailstore/MimeText.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimeZone>
#include <QUuid>

#include <gmime/gmime.h>

#include <algorithm>
#include <functional>

namespace {

// GMime's getters return null for something absent; that reads as an empty string here.
QString utf8(const char* text)
{
    return QString::fromUtf8(text ? text : "");
}

QString crlf(QString text)
{
    // Folding "\r\n" to "\n" first keeps the second step from making "\r\r\n" of it: "a\r\nb\nc"
    // becomes "a\r\nb\r\nc". A lone CR stays as it is.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return text;
}

QByteArray streamBytes(const std::function<void(GMimeStream*)>& write)
{
    GMimeStream* stream = g_mime_stream_mem_new();
    write(stream);
    GByteArray* array = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream));
    // The array belongs to the stream, so its bytes are copied before the stream is released.
    const QByteArray bytes(reinterpret_cast<const char*>(array->data), qsizetype(array->len));
    g_object_unref(stream);
    return bytes;
}

bool isType(GMimeObject* object, const char* type, const char* subtype)
{
    GMimeContentType* ct = g_mime_object_get_content_type(object);
    return ct && g_mime_content_type_is_type(ct, type, subtype);
}

// Decides what is an attachment and what is body for the whole class. attachments and
// deleteAttachment count with this same test, so a change here shifts the positions callers use.
bool isAttachment(GMimeObject* object)
{
    if (GMIME_IS_MESSAGE_PART(object))
        return true;
    if (!GMIME_IS_PART(object) || GMIME_IS_MULTIPART(object))
        return false;
    GMimePart* part = GMIME_PART(object);
    if (g_mime_part_is_attachment(part))
        return true;
    // Without an attachment disposition, a named image still counts as an attachment, while a
    // named text part stays a candidate for the body.
    return g_mime_part_get_filename(part) && !isType(object, "text", "*");
}

// The parts of a message in order, with the multipart that holds each (none for the top part).
void walk(GMimeObject* object, GMimeMultipart* parent, const std::function<void(GMimeObject*, GMimeMultipart*)>& visit)
{
    if (!object)
        return;
    // A multipart is visited before its parts. Attached messages are visited but not entered, so
    // their bodies and attachments never pass for those of this message. Visitors must not add or
    // remove parts, as the loop below goes by index.
    visit(object, parent);
    if (GMIME_IS_MULTIPART(object)) {
        GMimeMultipart* multipart = GMIME_MULTIPART(object);
        for (int i = 0; i < g_mime_multipart_get_count(multipart); ++i)
            walk(g_mime_multipart_get_part(multipart, i), multipart, visit);
    }
}

// Every header list of the message: its own, its parts' and those of the messages attached to it.
void headerLists(GMimeObject* object, const std::function<void(GMimeHeaderList*)>& visit)
{
    if (!object)
        return;
    visit(g_mime_object_get_header_list(object));
    if (GMIME_IS_MESSAGE(object)) {
        headerLists(g_mime_message_get_mime_part(GMIME_MESSAGE(object)), visit);
    } else if (GMIME_IS_MESSAGE_PART(object)) {
        // Unlike walk, this goes into attached messages, because their headers are written out
        // with the rest. A message part that holds no message passes null, which ends the
        // recursion at the check above.
        headerLists(GMIME_OBJECT(g_mime_message_part_get_message(GMIME_MESSAGE_PART(object))), visit);
    } else if (GMIME_IS_MULTIPART(object)) {
        GMimeMultipart* multipart = GMIME_MULTIPART(object);
        for (int i = 0; i < g_mime_multipart_get_count(multipart); ++i)
            headerLists(g_mime_multipart_get_part(multipart, i), visit);
    }
}

// A header is written as its raw value stands: the last header of a file that ends without a line end
// would take the next header written after it into its line.
void endHeaderLines(GMimeMessage* message)
{
    headerLists(GMIME_OBJECT(message), [](GMimeHeaderList* headers) {
        for (int i = 0; headers && i < g_mime_header_list_get_count(headers); ++i) {
            GMimeHeader* h = g_mime_header_list_get_header_at(headers, i);
            const char* raw = g_mime_header_get_raw_value(h);
            const qsizetype length = raw ? qsizetype(strlen(raw)) : 0;
            // An empty value needs the line end as well. The raw pointer belongs to the header, so
            // the new value is built in a copy: "b" becomes "b\n", and a value that already ends
            // in "\n" is left alone.
            if (raw && (length == 0 || raw[length - 1] != '\n'))
                g_mime_header_set_raw_value(h, QByteArray(QByteArray(raw) + '\n').constData());
        }
    });
}

// The lines of the text that start with "--" and the boundary: a reader takes each for a delimiter line (some
// readers whatever follows the boundary on it), and a part would end there.
qsizetype delimiterLines(QByteArrayView text, const char* boundary)
{
    const QByteArray delimiter = QByteArray("--") + boundary;
    qsizetype lines = 0;
    for (qsizetype at = text.indexOf(delimiter); at >= 0; at = text.indexOf(delimiter, at + 1)) {
        // Only a match at the start of a line counts. With the boundary "b", the text "--b\nx
        // --b\n--bc\n" gives 2: the first line and "--bc", but not the one after "x ".
        if (at == 0 || text.at(at - 1) == '\n' || text.at(at - 1) == '\r')
            ++lines;
    }
    return lines;
}

// GMime writes the parts of a multipart between lines of its boundary, "--(null)" when it has none. The
// multipart reads back whole when it has a boundary (or no parts) and no line of its prologue or of a part as
// written starts with it.
bool soundBoundary(GMimeMultipart* multipart, const QByteArrayList& parts)
{
    const char* boundary = g_mime_multipart_get_boundary(multipart);
    // An empty boundary is never sound, even without parts; a missing one is fine as long as there
    // is nothing to separate.
    if (!boundary || !*boundary)
        return !boundary && g_mime_multipart_get_count(multipart) == 0;
    const char* prologue = g_mime_multipart_get_prologue(multipart);
    return (!prologue || delimiterLines(prologue, boundary) == 0) &&
           std::none_of(
               parts.begin(), parts.end(), [&](const QByteArray& part) { return delimiterLines(part, boundary) > 0; });
}

// The same told from the whole message as written: it holds the delimiter lines GMime writes for the parts, one
// before each and one after the last, and no other.
bool soundBoundaryIn(const QByteArray& message, GMimeMultipart* multipart)
{
    const char* boundary = g_mime_multipart_get_boundary(multipart);
    const int count = g_mime_multipart_get_count(multipart);
    // Without parts there are no delimiter lines to count, so only the boundary itself and the
    // prologue are checked.
    if (!boundary || !*boundary || count == 0)
        return soundBoundary(multipart, {});
    // Two parts need exactly three lines. Any further one fails the test wherever it stands in the
    // message, also when it comes from an inner multipart whose boundary merely begins with this
    // one: "--ab" counts for the boundary "a".
    return delimiterLines(message, boundary) == count + 1;
}

// A multipart that would not read back whole gets a new boundary that does; inner multiparts first, as their
// lines are part of what the outer one holds.
void soundBoundaries(GMimeObject* object)
{
    if (!object || !GMIME_IS_MULTIPART(object))
        return;
    GMimeMultipart* multipart = GMIME_MULTIPART(object);
    QByteArrayList held;
    for (int i = 0; i < g_mime_multipart_get_count(multipart); ++i) {
        GMimeObject* part = g_mime_multipart_get_part(multipart, i);
        soundBoundaries(part);
        // Written after the recursion, so the bytes hold the boundaries the inner multiparts end
        // up with.
        held.append(streamBytes([&](GMimeStream* s) { g_mime_object_write_to_stream(part, nullptr, s); }));
    }
    // Given null, GMime makes up a random boundary. The loop tries again until one starts no line
    // of the prologue or the parts.
    while (!soundBoundary(multipart, held))
        g_mime_multipart_set_boundary(multipart, nullptr);
}

QByteArray contentOf(GMimePart* part)
{
    // Writing the data wrapper undoes the transfer encoding, so these are the decoded bytes, still
    // in the charset of the part. A part without content gives an empty array.
    GMimeDataWrapper* content = g_mime_part_get_content(part);
    return content ? streamBytes([&](GMimeStream* s) { g_mime_data_wrapper_write_to_stream(content, s); })
                   : QByteArray();
}

// Finds the first text part of the subtype that is not an attachment. walk can't be stopped early,
// hence the test of found on each visit. The pointer is borrowed from the message and must not be
// released by the caller.
GMimeTextPart* bodyPart(GMimeMessage* message, const char* subtype)
{
    GMimeTextPart* found = nullptr;
    walk(g_mime_message_get_mime_part(message), nullptr, [&](GMimeObject* object, GMimeMultipart*) {
        if (!found && GMIME_IS_TEXT_PART(object) && isType(object, "text", subtype) && !isAttachment(object))
            found = GMIME_TEXT_PART(object);
    });
    return found;
}

// GMime writes the bytes of a 7bit, 8bit or quoted-printable part with its own line ends: an attachment
// whose bytes hold a CR goes out in base64, so that it keeps them.
void keepCarriageReturns(GMimeMessage* message)
{
    walk(g_mime_message_get_mime_part(message), nullptr, [](GMimeObject* object, GMimeMultipart*) {
        if (!GMIME_IS_PART(object) || !isAttachment(object))
            return;
        GMimePart* part = GMIME_PART(object);
        const GMimeContentEncoding encoding = g_mime_part_get_content_encoding(part);
        // Base64 and binary already carry a CR unchanged. Testing the encoding first also saves
        // decoding the content of those parts.
        if (encoding != GMIME_CONTENT_ENCODING_BASE64 && encoding != GMIME_CONTENT_ENCODING_BINARY &&
            contentOf(part).contains('\r'))
            g_mime_part_set_content_encoding(part, GMIME_CONTENT_ENCODING_BASE64);
    });
}

// A NUL would end the text of a part where GMime takes it: it is written and read as U+FFFD, as in a header.
QByteArray textBytes(const QString& text)
{
    // The copy is needed because replace works in place. The result goes to GMime as a C string,
    // which would otherwise stop at the first NUL.
    return QString(text).replace(QChar(0), QChar(0xFFFD)).toUtf8();
}

QString textOf(GMimeTextPart* part)
{
    const QByteArray bytes = contentOf(GMIME_PART(part));
    // 8-bit text that names no charset and is no UTF-8 reads as mail programs read it: as windows-1252.
    if (!g_mime_object_get_content_type_parameter(GMIME_OBJECT(part), "charset")) {
        // In this block utf8 is the decoder and hides the function of that name. Stateless makes a
        // sequence cut off at the end of the bytes an error instead of waiting for more. The bytes
        // E9 74, for instance, are no UTF-8 and read as "ét" in windows-1252.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = utf8(bytes);
        if (utf8.hasError())
            return MimeText::ToUnicode(bytes, "windows-1252");
    }
    // GMime hands the text back as a C string, which would lose everything after a NUL, so such
    // content is decoded from its bytes. The charset may be null here.
    if (bytes.contains('\0'))
        return MimeText::ToUnicode(bytes, g_mime_object_get_content_type_parameter(GMIME_OBJECT(part), "charset"));
    char* text = g_mime_text_part_get_text(part);
    const QString value = utf8(text);
    g_free(text);
    return value;
}

// Returns a reference that the caller owns. The message or multipart the part is put into takes
// its own, so the caller releases this one afterwards.
GMimeTextPart* newTextPart(const char* subtype, const QString& text)
{
    GMimeTextPart* part = g_mime_text_part_new_with_subtype(subtype);
    g_mime_text_part_set_text(part, textBytes(text).constData());
    return part;
}

bool isReport(GMimeObject* top)
{
    if (top && isType(top, "multipart", "report"))
        return true;
    // A report with attachments: the report first in a mixed message.
    if (!top || !GMIME_IS_MULTIPART(top) || !isType(top, "multipart", "mixed") ||
        g_mime_multipart_get_count(GMIME_MULTIPART(top)) == 0)
        return false;
    // Only the first part is looked at. This fits addAttachment, which wraps a report in a mixed
    // multipart and keeps it in front; a report further back leaves the message an ordinary mail.
    return isType(g_mime_multipart_get_part(GMIME_MULTIPART(top), 0), "multipart", "report");
}

QString addressText(InternetAddress* address)
{
    if (INTERNET_ADDRESS_IS_MAILBOX(address))
        return utf8(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address)));
    return {};
}

// Visits the mailboxes in order with groups flattened: the members are visited, the group itself
// is not, and an empty group yields nothing. A null list is taken as empty.
void mailboxes(InternetAddressList* list, const std::function<void(InternetAddress*)>& visit)
{
    if (!list)
        return;
    for (int i = 0; i < internet_address_list_length(list); ++i) {
        InternetAddress* address = internet_address_list_get_address(list, i);
        if (INTERNET_ADDRESS_IS_GROUP(address))
            mailboxes(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(address)), visit);
        else
            visit(address);
    }
}

// GMime keeps the line break of a folded display name in the name: a fold is one blank of it.
QString displayName(InternetAddress* address)
{
    // "Ann\n  Lee" becomes "Ann Lee". A mailbox without a name gives an empty string, which names
    // replaces with the address.
    static const QRegularExpression fold(QStringLiteral("[\r\n]+[ \t]*"));
    return utf8(internet_address_get_name(address)).replace(fold, QStringLiteral(" "));
}

// The header of the message with the display names of its address headers in encoded words that GMime reads
// whole: its address parser decodes them itself, and stops at the padding of a base64 word before another.
QByteArray withWholeAddressWords(const QByteArray& message)
{
    static const QList<QByteArray> addressFields = {"from", "to", "cc", "bcc", "reply-to", "sender"};
    // The header ends at the first blank line, whichever line ending it has. The offset found is
    // that of the line feed closing the last field, so that field is seen without it. A message
    // with no blank line is all header.
    qsizetype headerEnd = message.indexOf("\n\n");
    const qsizetype crlfEnd = message.indexOf("\n\r\n");
    if (headerEnd < 0 || (crlfEnd >= 0 && crlfEnd < headerEnd))
        headerEnd = crlfEnd;
    if (headerEnd < 0)
        headerEnd = message.size();
    // Without the end of an encoded word in the header there is nothing to rewrite, and the
    // message is returned unchanged.
    if (!QByteArrayView(message).first(headerEnd).contains("?="))
        return message;
    QByteArray out;
    qsizetype copied = 0;
    qsizetype start = 0;
    while (start < headerEnd) {
        // One field: its first line and the lines that continue it.
        qsizetype end = start;
        do {
            // end moves to the start of the next line, or to headerEnd for the last one; a blank
            // or tab there means the field goes on.
            end = message.indexOf('\n', end);
            end = end < 0 || end >= headerEnd ? headerEnd : end + 1;
        } while (end < headerEnd && (message.at(end) == ' ' || message.at(end) == '\t'));
        // A line without a colon gives start - 1, which the test below rejects together with an
        // empty field name.
        const qsizetype colon = QByteArrayView(message).sliced(start, end - start).indexOf(':') + start;
        if (colon > start && addressFields.contains(message.mid(start, colon - start).trimmed().toLower())) {
            const QByteArray value = message.mid(colon + 1, end - colon - 1);
            const QByteArray whole = MimeText::WholeWords(value);
            if (whole != value) {
                // copied marks how far the input has been taken over. Fields that don't change are
                // not copied one by one: they go along with the next changed field or with the
                // rest at the end.
                out += message.mid(copied, colon + 1 - copied) + whole;
                copied = end;
            }
        }
        start = end;
    }
    // A changed field ends past offset 0, so a copied of 0 means that none changed.
    return copied == 0 ? message : out + message.mid(copied);
}

QString names(InternetAddressList* list)
{
    QStringList result;
    mailboxes(list, [&](InternetAddress* a) {
        const QString name = displayName(a);
        // A mailbox without a display name is listed by its address, so no entry is blank unless
        // both are missing.
        result.append(name.isEmpty() ? addressText(a) : name);
    });
    return result.join(QLatin1String("; "));
}

// The recipients as the object model writes them, ";" between them, with "," between them as a header lists
// them: a ";" inside a quoted display name or a comment is part of it.
QString listForm(QString text)
{
    bool quoted = false;
    int comment = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // The character after a backslash is skipped, so an escaped quote or parenthesis does not
        // open or close anything. Comments nest, hence a depth rather than a flag. In "\"Lee;
        // Ann\" <a>; Bob" only the second ";" becomes a comma.
        if (c == QLatin1Char('\\') && (quoted || comment > 0))
            ++i;
        else if (c == QLatin1Char('"') && comment == 0)
            quoted = !quoted;
        else if (c == QLatin1Char('(') && !quoted)
            ++comment;
        else if (c == QLatin1Char(')') && !quoted && comment > 0)
            --comment;
        else if (c == QLatin1Char(';') && !quoted && comment == 0)
            text[i] = QLatin1Char(',');
    }
    return text;
}

// Used by both read and write, so a pair added here becomes readable and writable at once. The
// sender name stands for the From list.
const QList<QPair<const char*, GMimeAddressType>> addressHeaders = {
    {"To", GMIME_ADDRESS_TYPE_TO},
    {"CC", GMIME_ADDRESS_TYPE_CC},
    {"BCC", GMIME_ADDRESS_TYPE_BCC},
    {"ReplyRecipientNames", GMIME_ADDRESS_TYPE_REPLY_TO},
    {"SenderName", GMIME_ADDRESS_TYPE_FROM},
};

// Header texts are read from their raw value and written encoded by MimeText, so a text comes back as it
// was set: GMime's own forms trim it and decode text that only looks like an encoded word.
QString header(GMimeMessage* message, const char* name)
{
    // Takes the first header of that name. A missing header gives a null string, which callers
    // testing isEmpty can't tell from an empty one.
    GMimeHeader* h = g_mime_header_list_get_header(g_mime_object_get_header_list(GMIME_OBJECT(message)), name);
    return h ? MimeText::Decode(g_mime_header_get_raw_value(h)) : QString();
}

// GMime takes a header value by decoding it and writes it encoded anew by its own choice of words, which its
// reader may read cut (base64 words with padding): encoded text is written as the store encoded it, folded
// between its words.
void keepEncoding(GMimeMessage* message, const char* name, const QByteArray& raw)
{
    if (!raw.contains("=?"))
        return;
    GMimeHeaderList* headers = g_mime_object_get_header_list(GMIME_OBJECT(message));
    // Searched from the end because the header meant is the one just written. setUserProperties
    // appends several of the same name, and each call has to reach the newest.
    for (int i = g_mime_header_list_get_count(headers) - 1; i >= 0; --i) {
        GMimeHeader* h = g_mime_header_list_get_header_at(headers, i);
        if (qstricmp(g_mime_header_get_name(h), name) == 0) {
            // Each continuation line starts with a blank, so unfolding gives the same value back.
            // The raw value is everything after the colon, so it needs its leading blank and its
            // line end.
            const QByteArray folded = QByteArray(raw).replace("?= =?", "?=\n =?").replace(", ", ",\n ");
            g_mime_header_set_raw_value(h, QByteArray(' ' + folded + '\n').constData());
            return;
        }
    }
}

void setRawHeader(GMimeMessage* message, const char* name, const QByteArray& raw)
{
    // One call removes one header, so the loop clears duplicates too. An empty raw value therefore
    // deletes the header altogether, which several branches of write rely on.
    while (g_mime_object_remove_header(GMIME_OBJECT(message), name)) {
    }
    if (!raw.isEmpty()) {
        g_mime_object_set_header(GMIME_OBJECT(message), name, raw.constData(), nullptr);
        keepEncoding(message, name, raw);
    }
}

void setHeader(GMimeMessage* message, const char* name, const QString& value)
{
    setRawHeader(message, name, MimeText::Encode(value));
}

QDateTime fromGDateTime(GDateTime* time)
{
    // Null stands for a message without a date and gives an invalid QDateTime. Fractions of a
    // second are dropped below.
    if (!time)
        return {};
    return QDateTime::fromSecsSinceEpoch(g_date_time_to_unix(time)).toLocalTime();
}

// A user property is one header "name=value": backslash escapes for line breaks, NUL, the backslash and, in
// the name, "=".
QString escapeUser(const QString& text, bool name)
{
    // The name a=b with the value c=d is stored as "a\=b=c=d". The value keeps its "=" bare,
    // because only the first unescaped one separates the two.
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\\') || (name && c == QLatin1Char('='))) {
            out += QLatin1Char('\\');
            out += c;
        } else if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) {
            // The CR of a CRLF is skipped and the LF after it writes the escape, so CRLF, a lone
            // CR and a lone LF are all stored alike.
            continue;
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            out += QLatin1String("\\n");
        } else if (c == QChar(0)) {
            out += QLatin1String("\\0");
        } else {
            out += c;
        }
    }
    return out;
}

QString unescapeUser(QStringView text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('\\') && i + 1 < text.size()) {
            const QChar next = text.at(++i);
            // All line breaks come back as "\r\n", whichever kind was stored. Any other escaped
            // character stands for itself, which covers the backslash and "=". A single backslash
            // at the very end is kept as text.
            out += next == QLatin1Char('n')   ? QStringLiteral("\r\n")
                   : next == QLatin1Char('0') ? QString(QChar(0))
                                              : QString(next);
        } else {
            out += text.at(i);
        }
    }
    return out;
}

// The first "=" that no backslash escapes.
qsizetype nameEnd(const QString& text)
{
    // Skipping the character after a backslash passes over escaped ones: in "a\=b=c" the result is
    // 4, not 2. -1 means there is no separator.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('\\'))
            ++i;
        else if (text.at(i) == QLatin1Char('='))
            return i;
    }
    return -1;
}

} // namespace

// The kind starts as Mail; parse settles it from the content.
MessageItem::MessageItem(std::shared_ptr<MailFolder> folder, QString path)
    : MailItem(ItemKind::Mail, std::move(folder), std::move(path))
{
    MimeText::Init();
}

MessageItem::~MessageItem()
{
    // The item owns one reference to the message, obtained in parse or makeKey.
    if (m_message)
        g_object_unref(m_message);
}

bool MessageItem::parse(const QByteArray& file)
{
    const QByteArray bytes = withWholeAddressWords(MimeText::WithoutNul(file));
    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(bytes.constData(), size_t(bytes.size()));
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
    g_object_unref(parser);
    g_object_unref(stream);
    // m_message and the kind are still untouched at this point, so a failed parse leaves the item
    // as it was.
    if (!message)
        return false;
    if (m_message)
        g_object_unref(m_message);
    m_message = message;
    // Both adjustments run before the message can be changed or written: a header added later must
    // not run into the last line of the file, and attachments need their encoding settled before
    // serialize.
    endHeaderLines(m_message);
    keepCarriageReturns(m_message);
    GMimeObject* top = g_mime_message_get_mime_part(m_message);
    ItemKind kind = ItemKind::Mail;
    // The order decides where several would fit: a report stays a report even with calendar text
    // in it, and Newsgroups counts only when neither of the others applied.
    if (isReport(top)) {
        kind = ItemKind::Report;
    } else {
        walk(top, nullptr, [&](GMimeObject* object, GMimeMultipart*) {
            // The first calendar part that is not an attachment decides, as the kind is no longer
            // Mail afterwards. Upper case makes the search for VTODO ignore case.
            if (kind == ItemKind::Mail && GMIME_IS_TEXT_PART(object) && isType(object, "text", "calendar") &&
                !isAttachment(object)) {
                char* text = g_mime_text_part_get_text(GMIME_TEXT_PART(object));
                kind = QByteArray(text ? text : "").toUpper().contains("BEGIN:VTODO") ? ItemKind::TaskRequest
                                                                                      : ItemKind::Meeting;
                g_free(text);
            }
        });
        if (kind == ItemKind::Mail && !header(m_message, "Newsgroups").isEmpty())
            kind = ItemKind::Post;
    }
    m_kind = kind;
    return true;
}

QByteArray MessageItem::serialize() const
{
    if (!m_message)
        return {};
    const auto write = [&] {
        return streamBytes(
            [&](GMimeStream* stream) { g_mime_object_write_to_stream(GMIME_OBJECT(m_message), nullptr, stream); });
    };
    // Written once as it stands; only a message with a multipart that would not read back is written again,
    // with the boundaries it needs.
    const QByteArray bytes = write();
    GMimeObject* top = g_mime_message_get_mime_part(m_message);
    bool whole = true;
    // Each multipart is checked against the bytes already written, so the usual case needs no
    // second write.
    walk(top, nullptr, [&](GMimeObject* object, GMimeMultipart*) {
        if (whole && GMIME_IS_MULTIPART(object))
            whole = soundBoundaryIn(bytes, GMIME_MULTIPART(object));
    });
    if (whole)
        return bytes;
    // This changes the message although the method is const: only the pointer is const here, not
    // the tree behind it.
    soundBoundaries(top);
    return write();
}

// Replaces any message held with a blank one: a random message ID, the current time as its date
// and an empty plain body. The ID makes two blank mails differ in their bytes even when created in
// the same second.
void MessageItem::makeKey()
{
    if (m_message)
        g_object_unref(m_message);
    m_message = g_mime_message_new(TRUE);
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces) + QLatin1String("@vusk.invalid");
    g_mime_message_set_message_id(m_message, id.toUtf8().constData());
    GDateTime* now = g_date_time_new_now_local();
    g_mime_message_set_date(m_message, now);
    g_date_time_unref(now);
    GMimeTextPart* body = newTextPart("plain", QString());
    g_mime_message_set_mime_part(m_message, GMIME_OBJECT(body));
    // The message holds its own reference to the body now, so this one is given up.
    g_object_unref(body);
}

QString MessageItem::keyOf(const QByteArray& bytes) const
{
    return ItemKey::OfMessage(bytes);
}

QString MessageItem::refusal(const QByteArray& bytes) const
{
    return MimeText::Refusal(bytes);
}

QDateTime MessageItem::ownCreationTime() const
{
    // A Maildir name starts with the time of delivery.
    const QString unique = FilePath().isEmpty() ? QString() : ItemKey::UniquePart(FilePath());
    bool ok = false;
    // A name starting "1700000000." gives that many seconds since 1970. If the part before the
    // first dot is no positive number, the date header of the message is used instead.
    const qint64 seconds = unique.section(QLatin1Char('.'), 0, 0).toLongLong(&ok);
    if (ok && seconds > 0)
        return QDateTime::fromSecsSinceEpoch(seconds).toLocalTime();
    return m_message ? fromGDateTime(g_mime_message_get_date(m_message)) : QDateTime();
}

// An empty optional means the name is not answered here; an empty string means the property is
// known but has no value. Names are compared with case.
std::optional<QString> MessageItem::read(const QString& name) const
{
    if (!m_message)
        return std::nullopt;
    const QByteArray key = name.toLatin1();
    if (key == "Subject" || key == "ConversationTopic")
        return header(m_message, "Subject");
    if (key == "Body" || key == "HTMLBody") {
        GMimeTextPart* part = bodyPart(m_message, key == "Body" ? "plain" : "html");
        // A missing body gives an empty string, not an empty optional.
        return part ? crlf(textOf(part)) : QString();
    }
    if (key == "BodyFormat")
        return QString::number(bodyPart(m_message, "html") ? 2 : 1);
    if (key == "SenderEmailAddress" || key == "SenderEmailType") {
        QString address;
        // The first sender with an address wins. The visit can't be stopped, so later ones are
        // skipped by the test.
        mailboxes(g_mime_message_get_from(m_message), [&](InternetAddress* a) {
            if (address.isEmpty())
                address = addressText(a);
        });
        return key == "SenderEmailType" ? (address.isEmpty() ? QString() : QStringLiteral("SMTP")) : address;
    }
    for (const auto& [n, type] : addressHeaders) {
        if (key == n) {
            const QString value = names(g_mime_message_get_addresses(m_message, type));
            return value;
        }
    }
    if (key == "SentOnBehalfOfName")
        return names(g_mime_message_get_sender(m_message));
    if (key == "SentOn")
        return ItemText::Date(fromGDateTime(g_mime_message_get_date(m_message)));
    if (key == "ReceivedTime")
        return ItemText::Date(CreationTime());
    if (key == "Categories") {
        QStringList words;
        for (const QString& w : header(m_message, "Keywords").split(QLatin1Char(','), Qt::SkipEmptyParts))
            words.append(w.trimmed());
        return words.join(QLatin1String("; "));
    }
    if (key == "Importance") {
        const QString importance = header(m_message, "Importance").toLower();
        if (importance == QLatin1String("high"))
            return QStringLiteral("2");
        if (importance == QLatin1String("low"))
            return QStringLiteral("0");
        // Reached when Importance is missing or neither high nor low. A leading 1 or 2 gives 2, a
        // leading 4 or more gives 0; 3, no digit and no header at all give 1.
        const int priority = header(m_message, "X-Priority").left(1).toInt();
        return QString::number(priority == 1 || priority == 2 ? 2 : priority >= 4 ? 0 : 1);
    }
    if (key == "Sensitivity") {
        const QString s = header(m_message, "Sensitivity").toLower();
        return QString::number(s == QLatin1String("personal")               ? 1
                               : s == QLatin1String("private")              ? 2
                               : s == QLatin1String("company-confidential") ? 3
                                                                            : 0);
    }
    if (key == "ReceivedByEntryID" || key == "ReceivedOnBehalfOfEntryID")
        return std::nullopt;
    return std::nullopt;
}

// Returns true once the value is written, false when the property can't be set or the value is not
// valid, and an empty optional for a name that is not handled here. With no message it returns
// false.
std::optional<bool> MessageItem::write(const QString& name, const QString& value)
{
    if (!m_message)
        return false;
    const QByteArray key = name.toLatin1();
    if (key == "Subject") {
        setHeader(m_message, "Subject", value);
        return true;
    }
    if (key == "Body" || key == "HTMLBody") {
        QString text = value;
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        const char* subtype = key == "Body" ? "plain" : "html";
        // An existing body part keeps its place among the others; only its text is replaced.
        if (GMimeTextPart* part = bodyPart(m_message, subtype)) {
            g_mime_text_part_set_text(part, textBytes(text).constData());
            return true;
        }
        // Clearing a body that isn't there must not create one: an empty HTML part would already
        // turn BodyFormat from 1 to 2.
        if (text.isEmpty())
            return true;
        GMimeTextPart* fresh = newTextPart(subtype, text);
        GMimeObject* top = g_mime_message_get_mime_part(m_message);
        // Text goes beside the other form of the body, or first into a mixed message.
        GMimeObject* sibling = nullptr;
        GMimeMultipart* holder = nullptr;
        int index = 0;
        if (top && GMIME_IS_MULTIPART(top) && isType(top, "multipart", "alternative")) {
            holder = GMIME_MULTIPART(top);
        } else if (top && GMIME_IS_MULTIPART(top)) {
            GMimeObject* first = g_mime_multipart_get_count(GMIME_MULTIPART(top)) > 0
                                     ? g_mime_multipart_get_part(GMIME_MULTIPART(top), 0)
                                     : nullptr;
            if (first && isType(first, "multipart", "alternative"))
                holder = GMIME_MULTIPART(first);
            else if (first && GMIME_IS_TEXT_PART(first) && !isAttachment(first)) {
                sibling = first;
                // The text that stood first in the mixed message and the new form become two
                // versions of one body. The alternative goes back in at index 0, so the
                // attachments still follow it. The pointer stays valid after the unref because the
                // mixed multipart now holds it.
                GMimeMultipart* alternative = g_mime_multipart_new_with_subtype("alternative");
                g_object_ref(first);
                g_mime_multipart_remove_at(GMIME_MULTIPART(top), 0);
                g_mime_multipart_add(alternative, first);
                g_object_unref(first);
                g_mime_multipart_insert(GMIME_MULTIPART(top), 0, GMIME_OBJECT(alternative));
                g_object_unref(alternative);
                holder = alternative;
            } else {
                // The first part is no body text, for example an attachment, so the new text joins
                // the multipart directly.
                holder = GMIME_MULTIPART(top);
            }
        } else if (top && GMIME_IS_TEXT_PART(top)) {
            GMimeMultipart* alternative = g_mime_multipart_new_with_subtype("alternative");
            // The alternative has to take the old top part before the message lets go of it in the
            // next call, or nothing might hold it any more.
            g_mime_multipart_add(alternative, top);
            g_mime_message_set_mime_part(m_message, GMIME_OBJECT(alternative));
            g_object_unref(alternative);
            holder = alternative;
        } else if (top) {
            // A message that is a single part other than text keeps it, with the new body placed
            // in front in a mixed multipart.
            GMimeMultipart* mixed = g_mime_multipart_new_with_subtype("mixed");
            g_mime_multipart_add(mixed, top);
            g_mime_message_set_mime_part(m_message, GMIME_OBJECT(mixed));
            g_object_unref(mixed);
            holder = mixed;
        }
        Q_UNUSED(sibling);
        if (holder) {
            // In an alternative the last form is the preferred one, so plain text goes first and
            // HTML last. In a mixed multipart the body leads in either case, ahead of the
            // attachments.
            index = key == "Body" ? 0 : g_mime_multipart_get_count(holder);
            if (isType(GMIME_OBJECT(holder), "multipart", "mixed"))
                index = 0;
            g_mime_multipart_insert(holder, index, GMIME_OBJECT(fresh));
        } else {
            g_mime_message_set_mime_part(m_message, GMIME_OBJECT(fresh));
        }
        g_object_unref(fresh);
        return true;
    }
    for (const auto& [n, type] : addressHeaders) {
        if (key != n)
            continue;
        // The list belongs to the message and is refilled in place. A value in which no address
        // can be read, an empty one included, leaves it empty and still counts as written. Setting
        // SenderName thus replaces the whole From list, addresses included.
        InternetAddressList* list = g_mime_message_get_addresses(m_message, type);
        internet_address_list_clear(list);
        QString text = value;
        text.replace(QLatin1String("\r\n"), QLatin1String(", "));
        if (InternetAddressList* parsed = internet_address_list_parse(nullptr, listForm(text).toUtf8().constData())) {
            internet_address_list_append(list, parsed);
            g_object_unref(parsed);
        }
        return true;
    }
    if (key == "SenderEmailAddress") {
        InternetAddressList* from = g_mime_message_get_from(m_message);
        // The name has to be read before the list is cleared, since it goes into the new mailbox.
        // Several senders are merged into one, their names joined by "; ".
        const QString senderName = names(from);
        internet_address_list_clear(from);
        if (!value.isEmpty())
            internet_address_list_add(
                from, internet_address_mailbox_new(senderName.toUtf8().constData(), value.toUtf8().constData()));
        return true;
    }
    if (key == "SentOn") {
        bool valid = true;
        const QDateTime time = ItemText::ParseDate(value, &valid);
        // An invalid date is refused before the message is touched.
        if (!valid || !time.isValid())
            return false;
        GDateTime* date = g_date_time_new_from_unix_local(time.toSecsSinceEpoch());
        g_mime_message_set_date(m_message, date);
        g_date_time_unref(date);
        return true;
    }
    if (key == "Categories") {
        QByteArrayList words;
        for (const QString& w : value.split(QRegularExpression(QStringLiteral("[;,]")), Qt::SkipEmptyParts))
            if (!w.trimmed().isEmpty())
                words.append(MimeText::Encode(w.trimmed()));
        setRawHeader(m_message, "Keywords", words.join(", "));
        return true;
    }
    if (key == "Importance" || key == "Sensitivity") {
        bool valid = false;
        const int number = ItemText::ParseInt(value, &valid);
        if (!valid)
            return false;
        if (key == "Importance") {
            // read falls back on X-Priority when Importance is "normal", so a leftover priority of
            // 1 would make a mail just set to 1 read as 2.
            setHeader(m_message, "X-Priority", QString());
            setHeader(m_message,
                      "Importance",
                      number >= 2   ? QStringLiteral("high")
                      : number <= 0 ? QStringLiteral("low")
                                    : QStringLiteral("normal"));
        } else {
            static const char* words[] = {"", "Personal", "Private", "Company-Confidential"};
            // Numbers outside the range are clamped: 7 is stored as 3 and -1 as 0. The empty word
            // for 0 removes the header, and read gives 0 for a missing one.
            setHeader(m_message, "Sensitivity", QLatin1String(words[std::clamp(number, 0, 3)]));
        }
        return true;
    }
    // These can't be set here, and false says so; the empty optional below is kept for names that
    // are not handled at all.
    if (key == "BodyFormat" || key == "ReceivedTime" || key == "SenderEmailType" || key == "ConversationTopic" ||
        key == "ReceivedByEntryID" || key == "ReceivedOnBehalfOfEntryID")
        return false;
    return std::nullopt;
}

QString MessageItem::extra(const QString& name) const
{
    return m_message ? header(m_message, (QLatin1String("X-Vusk-") + name).toUtf8().constData()) : QString();
}

// An empty value removes the header. The name must not be "User", whose header holds the user
// properties and may occur many times.
void MessageItem::setExtra(const QString& name, const QString& value)
{
    if (m_message)
        setHeader(m_message, (QLatin1String("X-Vusk-") + name).toUtf8().constData(), value);
}

QList<QPair<QString, QString>> MessageItem::userProperties() const
{
    QList<QPair<QString, QString>> result;
    if (!m_message)
        return result;
    GMimeHeaderList* headers = g_mime_object_get_header_list(GMIME_OBJECT(m_message));
    for (int i = 0; i < g_mime_header_list_get_count(headers); ++i) {
        GMimeHeader* h = g_mime_header_list_get_header_at(headers, i);
        if (qstricmp(g_mime_header_get_name(h), "X-Vusk-User") != 0)
            continue;
        const QString text = MimeText::Decode(g_mime_header_get_raw_value(h));
        const qsizetype eq = nameEnd(text);
        // The split comes before unescaping, as afterwards an "=" of the name would look like the
        // separator. Text without a separator is a name with an empty value. Properties keep the
        // order of their headers, and repeated names are all returned.
        result.append({unescapeUser(eq < 0 ? QStringView(text) : QStringView(text).left(eq)),
                       eq < 0 ? QString() : unescapeUser(QStringView(text).mid(eq + 1))});
    }
    return result;
}

// The list is the complete new set: all stored properties are removed first, so any left out of it
// are gone.
void MessageItem::setUserProperties(const QList<QPair<QString, QString>>& properties)
{
    if (!m_message)
        return;
    while (g_mime_object_remove_header(GMIME_OBJECT(m_message), "X-Vusk-User")) {
    }
    for (const auto& [name, value] : properties) {
        const QByteArray raw = MimeText::Encode(escapeUser(name, true) + QLatin1Char('=') + escapeUser(value, false));
        // Appended rather than set, since setting would replace the property written before.
        // keepEncoding then finds this header as the last of its name.
        g_mime_object_append_header(GMIME_OBJECT(m_message), "X-Vusk-User", raw.constData(), nullptr);
        keepEncoding(m_message, "X-Vusk-User", raw);
    }
}

QList<ItemRecipient> MessageItem::recipients() const
{
    QList<ItemRecipient> result;
    if (!m_message)
        return result;
    const QList<QPair<GMimeAddressType, int>> types = {
        {GMIME_ADDRESS_TYPE_TO, 1}, {GMIME_ADDRESS_TYPE_CC, 2}, {GMIME_ADDRESS_TYPE_BCC, 3}};
    for (const auto& [type, number] : types)
        mailboxes(g_mime_message_get_addresses(m_message, type), [&, number = number](InternetAddress* a) {
            result.append({displayName(a), addressText(a), number});
        });
    return result;
}

// The order of the result is the numbering that deleteAttachment uses, counted from 1. Multiparts
// are searched at every depth, attached messages only as one attachment each.
QList<ItemAttachment> MessageItem::attachments() const
{
    QList<ItemAttachment> result;
    if (!m_message)
        return result;
    walk(g_mime_message_get_mime_part(m_message), nullptr, [&](GMimeObject* object, GMimeMultipart*) {
        if (!isAttachment(object))
            return;
        ItemAttachment a;
        if (GMIME_IS_MESSAGE_PART(object)) {
            a.type = 5;
            GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object));
            const char* filename = g_mime_object_get_content_disposition_parameter(object, "filename");
            // An attached message without a file name is named after its subject: "Hello" gives
            // "Hello.eml", and no subject gives just ".eml".
            a.fileName = filename
                             ? utf8(filename)
                             : (inner ? utf8(g_mime_message_get_subject(inner)) : QString()) + QLatin1String(".eml");
            if (inner)
                a.data = streamBytes(
                    [&](GMimeStream* s) { g_mime_object_write_to_stream(GMIME_OBJECT(inner), nullptr, s); });
        } else {
            GMimePart* part = GMIME_PART(object);
            a.type = isType(object, "application", "vnd.ms-oleobject") || isType(object, "application", "x-oleobject")
                         ? 6
                         : 1;
            a.fileName = utf8(g_mime_part_get_filename(part));
            // These are the decoded bytes, as they were before the transfer encoding. A part
            // without content is still listed, with empty data, so the numbering holds.
            if (GMimeDataWrapper* content = g_mime_part_get_content(part))
                a.data = streamBytes([&](GMimeStream* s) { g_mime_data_wrapper_write_to_stream(content, s); });
        }
        result.append(a);
    });
    return result;
}

bool MessageItem::addAttachment(const QString& fileName, const QByteArray& data)
{
    if (!m_message)
        return false;
    GMimePart* part = g_mime_part_new_with_type("application", "octet-stream");
    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(data.constData(), size_t(data.size()));
    // The default encoding here says that the stream holds the bytes unencoded. The base64 set
    // below is how they are written, and it keeps a CR or NUL intact.
    GMimeDataWrapper* content = g_mime_data_wrapper_new_with_stream(stream, GMIME_CONTENT_ENCODING_DEFAULT);
    g_mime_part_set_content(part, content);
    g_object_unref(content);
    g_object_unref(stream);
    g_mime_part_set_content_encoding(part, GMIME_CONTENT_ENCODING_BASE64);
    g_mime_object_set_disposition(GMIME_OBJECT(part), "attachment");
    g_mime_part_set_filename(part, textBytes(fileName).constData());
    // GMime writes a name of ASCII characters as it is, quoted: a line break in it would start a header line
    // of its own, and what looks like an encoded word would read back decoded. Such a name is written as
    // RFC 2231 says, percent-encoded.
    const bool printable = std::all_of(
        fileName.begin(), fileName.end(), [](QChar c) { return c.unicode() >= 0x20 && c.unicode() <= 0x7E; });
    // "report.pdf" keeps GMime's form, while "Größe.pdf" or a name with a line break takes the
    // encoded one. Both headers below exist by now, from the part's type and the disposition set
    // above.
    if (!printable || fileName.contains(QLatin1String("=?"))) {
        GMimeHeaderList* headers = g_mime_object_get_header_list(GMIME_OBJECT(part));
        g_mime_header_set_raw_value(
            g_mime_header_list_get_header(headers, "Content-Type"),
            MimeText::WithEncodedParameter("application/octet-stream", "name", fileName).constData());
        g_mime_header_set_raw_value(g_mime_header_list_get_header(headers, "Content-Disposition"),
                                    MimeText::WithEncodedParameter("attachment", "filename", fileName).constData());
    }
    GMimeObject* top = g_mime_message_get_mime_part(m_message);
    if (top && GMIME_IS_MULTIPART(top) && isType(top, "multipart", "mixed")) {
        // Added at the end, so the positions of the attachments already there don't change.
        g_mime_multipart_add(GMIME_MULTIPART(top), GMIME_OBJECT(part));
    } else {
        GMimeMultipart* mixed = g_mime_multipart_new_with_subtype("mixed");
        // The previous content goes first, so the body, or a report, still leads the message.
        // Without any content the new multipart holds just the attachment.
        if (top)
            g_mime_multipart_add(mixed, top);
        g_mime_multipart_add(mixed, GMIME_OBJECT(part));
        g_mime_message_set_mime_part(m_message, GMIME_OBJECT(mixed));
        g_object_unref(mixed);
    }
    g_object_unref(part);
    return true;
}

bool MessageItem::deleteAttachment(int position)
{
    if (!m_message)
        return false;
    int n = 0;
    GMimeObject* target = nullptr;
    GMimeMultipart* holder = nullptr;
    walk(g_mime_message_get_mime_part(m_message), nullptr, [&](GMimeObject* object, GMimeMultipart* parent) {
        // The counter moves only for attachments, because the left side is tested first. Positions
        // start at 1, so 0, a negative number or one past the last finds nothing and the method
        // returns false.
        if (isAttachment(object) && ++n == position) {
            target = object;
            holder = parent;
        }
    });
    if (!target)
        return false;
    // Removed only after the walk has ended, since taking a part out during it would shift the
    // indexes it goes by. The multipart stays, even with one part or none left.
    if (holder)
        return g_mime_multipart_remove(holder, target);
    // The attachment was the whole message; an empty plain body takes its place, as in a new mail.
    GMimeTextPart* empty = newTextPart("plain", QString());
    g_mime_message_set_mime_part(m_message, GMIME_OBJECT(empty));
    g_object_unref(empty);
    return true;
}
