/*
 * Answers a property tag with a named field of a store item. GetMapiProperty first sees to the
 * wrapper state, then sends the body tags to readStreamProp and other tags to getOneProp. That
 * state is a single record shared by all calls until ReleasePropWrapper resets it.
 */
#include "outlook/MAPIModule.h"

#include "platform/mailstore/MailItem.h"
#include "platform/mailstore/MailStore.h"

namespace MAPIModule {

namespace {

struct PropWrapper
{
    bool made = false;
    int creations = 0;
};

// Returns a reference, so callers change the one shared record, which is set up on the first call.
PropWrapper& propWrapper()
{
    static PropWrapper wrapper;
    return wrapper;
}

QString text(const std::shared_ptr<MailItem>& object, const QString& name)
{
    return object->Get(name).value_or(QString());
}

// The body, HTML and compressed RTF properties are read as streams; the store keeps no RTF bodies.
QVariant readStreamProp(const std::shared_ptr<MailItem>& object, quint32 tag)
{
    switch (tag) {
    case 0x1000001E:
        return text(object, QStringLiteral("Body"));
    case 0x1013001E:
        return text(object, QStringLiteral("HTMLBody"));
    case 0x10130102:
        // The same field as for the text tag, but as UTF-8 bytes.
        return text(object, QStringLiteral("HTMLBody")).toUtf8();
    default:
        return QString();
    }
}

QVariant getOneProp(const std::shared_ptr<MailItem>& object, quint32 tag)
{
    switch (tag) {
    case 0x0037001E:
        return text(object, QStringLiteral("Subject"));
    case 0x0C1F001E:
        return text(object, QStringLiteral("SenderEmailAddress"));
    case 0x3003001E:
    case 0x39FE001E:
        // These two tags mean the contact's own address for a contact and the sender's for other
        // items.
        return object->Kind() == ItemKind::Contact ? text(object, QStringLiteral("Email1Address"))
                                                   : text(object, QStringLiteral("SenderEmailAddress"));
    default:
        return QString();
    }
}

} // namespace

QVariant GetMapiProperty(const std::shared_ptr<MailItem>& object, quint32 tag)
{
    PropWrapper& wrapper = propWrapper();
    // Once made, the wrapper stays made, and availability is not asked again before a release.
    if (!wrapper.made && MailStore::WrappersAvailable()) {
        wrapper.made = true;
        ++wrapper.creations;
    }
    if (!wrapper.made)
        return QStringLiteral("Undefined");
    // Tested after the wrapper, so a null item gives "Undefined" without a wrapper and "" with
    // one.
    if (!object)
        return QString();
    switch (tag) {
    case 0x1000001E:
    case 0x10130102:
    case 0x1013001E:
        return readStreamProp(object, tag);
    case 0x10090102:
        return QString();
    default:
        return getOneProp(object, tag);
    }
}

int PropWrapperCreations()
{
    return propWrapper().creations;
}

void ReleasePropWrapper()
{
    // The counter starts again at 0 too.
    propWrapper() = PropWrapper();
}

} // namespace MAPIModule
