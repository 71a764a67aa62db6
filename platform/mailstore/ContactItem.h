/*
 * Declares the vCard form of a mail store item: the overrides through which the base class loads,
 * reads, changes and saves a contact. They all work on one parsed card, except keyOf, refusal and
 * readLimit, which concern the raw bytes or their size.
 */
#pragma once

#include "platform/mailstore/MailItem.h"
#include "platform/mailstore/VCard.h"

// A contact: one vCard file. A card of KIND group (a distribution list) is an item of another kind.
class ContactItem : public MailItem
{
public:
    ContactItem(std::shared_ptr<MailFolder> folder, QString path);

protected:
    QList<ItemAttachment> attachments() const override;
    bool addAttachment(const QString& fileName, const QByteArray& data) override;
    bool deleteAttachment(int position) override;
    QString keyOf(const QByteArray& bytes) const override;
    qint64 readLimit() const override;
    QString refusal(const QByteArray& bytes) const override;
    std::optional<QString> read(const QString& name) const override;
    std::optional<bool> write(const QString& name, const QString& value) override;
    QString extra(const QString& name) const override;
    void setExtra(const QString& name, const QString& value) override;
    QList<QPair<QString, QString>> userProperties() const override;
    void setUserProperties(const QList<QPair<QString, QString>>& properties) override;
    QByteArray serialize() const override;
    bool parse(const QByteArray& bytes) override;
    QDateTime ownCreationTime() const override;
    void makeKey() override;
    bool setOwnKey(const QString& key) override;

private:
    // Replaced as a whole by a successful parse and changed in place by the setters; the changes
    // reach a file's bytes only through serialize.
    VCard m_card;
};
