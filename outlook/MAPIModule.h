#pragma once

#include <QVariant>

#include <memory>

class MailItem;

// Single MAPI properties of an item by their tag, through the property wrapper of the store layer. The
// wrapper is made on first need and kept; while the wrappers are absent every call answers "Undefined"
// and the next one tries again.
namespace MAPIModule {

// The value of the property: text, bytes for a binary tag (the HTML body), "" when the item lacks the
// property or the tag is not one the store knows, "Undefined" without the wrapper.
QVariant GetMapiProperty(const std::shared_ptr<MailItem>& object, quint32 tag);

// How often the wrapper was made, and a release as at program end (for the tests).
int PropWrapperCreations();
void ReleasePropWrapper();

} // namespace MAPIModule
