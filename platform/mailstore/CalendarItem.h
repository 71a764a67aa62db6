#pragma once

#include "platform/mailstore/MailItem.h"

struct icalcomponent_impl;

// An appointment, task or note: one iCalendar file whose first VEVENT, VTODO or VJOURNAL is the item.
// Times are read in local time; written ones are stored in UTC, dates alone as DATE values.
class CalendarItem : public MailItem
{
public:
    CalendarItem(ItemKind kind, std::shared_ptr<MailFolder> folder, QString path);
    ~CalendarItem() override;
    CalendarItem(const CalendarItem&) = delete;
    CalendarItem& operator=(const CalendarItem&) = delete;

protected:
    QList<ItemRecipient> recipients() const override;
    QList<ItemAttachment> attachments() const override;
    bool addAttachment(const QString& fileName, const QByteArray& data) override;
    bool deleteAttachment(int position) override;
    QString keyOf(const QByteArray& bytes) const override;
    QString refusal(const QByteArray& bytes) const override;
    qint64 readLimit() const override;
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
    icalcomponent_impl* m_calendar = nullptr;
    icalcomponent_impl* m_item = nullptr;
};
