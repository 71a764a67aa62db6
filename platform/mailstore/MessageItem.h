/*
 * Represents a mail as a MailItem backed by a GMime message. The overrides are protected, so
 * outside code cannot call them through a MessageItem.
 */
#pragma once

#include "platform/mailstore/MailItem.h"

// Declaring the struct tag behind GMime's GMimeMessage typedef is enough for a pointer member and
// spares includers the GMime headers.
struct _GMimeMessage;

// A mail: one message file of a Maildir. Meeting requests (a text/calendar part), task requests, delivery
// reports (multipart/report) and posts ("Newsgroups:") are told by their content.
class MessageItem : public MailItem
{
public:
    MessageItem(std::shared_ptr<MailFolder> folder, QString path);
    ~MessageItem() override;
    // A member-wise copy would leave two items holding the same raw m_message pointer.
    MessageItem(const MessageItem&) = delete;
    MessageItem& operator=(const MessageItem&) = delete;

protected:
    QList<ItemRecipient> recipients() const override;
    QList<ItemAttachment> attachments() const override;
    bool addAttachment(const QString& fileName, const QByteArray& data) override;
    bool deleteAttachment(int position) override;
    QString keyOf(const QByteArray& bytes) const override;
    QString refusal(const QByteArray& bytes) const override;
    std::optional<QString> read(const QString& name) const override;
    // The optional has three states: testing it directly only tells whether there is a result, so
    // a contained false still counts as true.
    std::optional<bool> write(const QString& name, const QString& value) override;
    QString extra(const QString& name) const override;
    void setExtra(const QString& name, const QString& value) override;
    QList<QPair<QString, QString>> userProperties() const override;
    void setUserProperties(const QList<QPair<QString, QString>>& properties) override;
    QByteArray serialize() const override;
    bool parse(const QByteArray& bytes) override;
    QDateTime ownCreationTime() const override;
    bool isMail() const override { return true; }
    void makeKey() override;

private:
    _GMimeMessage* m_message = nullptr;
};
