/*
 * Answers, for each kind of Outlook item, which property names may be read, which may be written
 * and which are shown in a listing. A caller turns the item's type name into a Kind, with
 * ReadingKind for reading and WritingKind for writing, and then asks InReadingTable, WritingList
 * or ListingList with that kind. The name lists below are the one source: WritingList hands them
 * out as they are, while the reading sets and the listings are derived from them on first use and
 * then kept unchanged. The lists are built during static initialisation, so a static object in
 * another source file must not call these functions from its constructor: it could find the lists
 * still empty, and the derived tables would then stay empty for the rest of the run.
 */
#include "outlook/OutlookPropertyTables.h"

#include <QSet>

namespace OutlookPropertyTables {

namespace {

// The names of the writing table, per kind, in the order of their lower-case forms. The reading table and
// the listing are made from them.
// contact (154)
const QStringList contactNames = {
    QStringLiteral("Account"),
    QStringLiteral("Actions"),
    QStringLiteral("Anniversary"),
    QStringLiteral("Application"),
    QStringLiteral("AssistantName"),
    QStringLiteral("AssistantTelephoneNumber"),
    QStringLiteral("Attachments"),
    QStringLiteral("AutoResolvedWinner"),
    QStringLiteral("BillingInformation"),
    QStringLiteral("Birthday"),
    QStringLiteral("Body"),
    QStringLiteral("Business2TelephoneNumber"),
    QStringLiteral("BusinessAddress"),
    QStringLiteral("BusinessAddressCity"),
    QStringLiteral("BusinessAddressCountry"),
    QStringLiteral("BusinessAddressPostalCode"),
    QStringLiteral("BusinessAddressPostOfficeBox"),
    QStringLiteral("BusinessAddressState"),
    QStringLiteral("BusinessAddressStreet"),
    QStringLiteral("BusinessFaxNumber"),
    QStringLiteral("BusinessHomePage"),
    QStringLiteral("BusinessTelephoneNumber"),
    QStringLiteral("CallbackTelephoneNumber"),
    QStringLiteral("CarTelephoneNumber"),
    QStringLiteral("Categories"),
    QStringLiteral("Children"),
    QStringLiteral("Class"),
    QStringLiteral("Companies"),
    QStringLiteral("CompanyAndFullName"),
    QStringLiteral("CompanyLastFirstNoSpace"),
    QStringLiteral("CompanyLastFirstSpaceOnly"),
    QStringLiteral("CompanyMainTelephoneNumber"),
    QStringLiteral("CompanyName"),
    QStringLiteral("ComputerNetworkName"),
    QStringLiteral("Conflicts"),
    QStringLiteral("ConversationIndex"),
    QStringLiteral("ConversationTopic"),
    QStringLiteral("CreationTime"),
    QStringLiteral("CustomerID"),
    QStringLiteral("Department"),
    QStringLiteral("DownloadState"),
    QStringLiteral("Email1Address"),
    QStringLiteral("Email1AddressType"),
    QStringLiteral("Email1DisplayName"),
    QStringLiteral("Email1EntryID"),
    QStringLiteral("Email2Address"),
    QStringLiteral("Email2AddressType"),
    QStringLiteral("Email2DisplayName"),
    QStringLiteral("Email2EntryID"),
    QStringLiteral("Email3Address"),
    QStringLiteral("Email3AddressType"),
    QStringLiteral("Email3DisplayName"),
    QStringLiteral("Email3EntryID"),
    QStringLiteral("EntryID"),
    QStringLiteral("FileAs"),
    QStringLiteral("FirstName"),
    QStringLiteral("FormDescription"),
    QStringLiteral("FTPSite"),
    QStringLiteral("FullName"),
    QStringLiteral("FullNameAndCompany"),
    QStringLiteral("Gender"),
    QStringLiteral("GetInspector"),
    QStringLiteral("GovernmentIDNumber"),
    QStringLiteral("HasPicture"),
    QStringLiteral("Hobby"),
    QStringLiteral("Home2TelephoneNumber"),
    QStringLiteral("HomeAddress"),
    QStringLiteral("HomeAddressCity"),
    QStringLiteral("HomeAddressCountry"),
    QStringLiteral("HomeAddressPostalCode"),
    QStringLiteral("HomeAddressPostOfficeBox"),
    QStringLiteral("HomeAddressState"),
    QStringLiteral("HomeAddressStreet"),
    QStringLiteral("HomeFaxNumber"),
    QStringLiteral("HomeTelephoneNumber"),
    QStringLiteral("IMAddress"),
    QStringLiteral("Importance"),
    QStringLiteral("Initials"),
    QStringLiteral("InternetFreeBusyAddress"),
    QStringLiteral("IsConflict"),
    QStringLiteral("ISDNNumber"),
    QStringLiteral("ItemProperties"),
    QStringLiteral("JobTitle"),
    QStringLiteral("Journal"),
    QStringLiteral("Language"),
    QStringLiteral("LastFirstAndSuffix"),
    QStringLiteral("LastFirstNoSpace"),
    QStringLiteral("LastFirstNoSpaceAndSuffix"),
    QStringLiteral("LastFirstNoSpaceCompany"),
    QStringLiteral("LastFirstSpaceOnly"),
    QStringLiteral("LastFirstSpaceOnlyCompany"),
    QStringLiteral("LastModificationTime"),
    QStringLiteral("LastName"),
    QStringLiteral("LastNameAndFirstName"),
    QStringLiteral("Links"),
    QStringLiteral("MailingAddress"),
    QStringLiteral("MailingAddressCity"),
    QStringLiteral("MailingAddressCountry"),
    QStringLiteral("MailingAddressPostalCode"),
    QStringLiteral("MailingAddressPostOfficeBox"),
    QStringLiteral("MailingAddressState"),
    QStringLiteral("MailingAddressStreet"),
    QStringLiteral("ManagerName"),
    QStringLiteral("MarkForDownload"),
    QStringLiteral("MessageClass"),
    QStringLiteral("MiddleName"),
    QStringLiteral("Mileage"),
    QStringLiteral("MobileTelephoneNumber"),
    QStringLiteral("NetMeetingAlias"),
    QStringLiteral("NetMeetingServer"),
    QStringLiteral("NickName"),
    QStringLiteral("NoAging"),
    QStringLiteral("OfficeLocation"),
    QStringLiteral("OrganizationalIDNumber"),
    QStringLiteral("OtherAddress"),
    QStringLiteral("OtherAddressCity"),
    QStringLiteral("OtherAddressCountry"),
    QStringLiteral("OtherAddressPostalCode"),
    QStringLiteral("OtherAddressPostOfficeBox"),
    QStringLiteral("OtherAddressState"),
    QStringLiteral("OtherAddressStreet"),
    QStringLiteral("OtherFaxNumber"),
    QStringLiteral("OtherTelephoneNumber"),
    QStringLiteral("OutlookInternalVersion"),
    QStringLiteral("OutlookVersion"),
    QStringLiteral("PagerNumber"),
    QStringLiteral("Parent"),
    QStringLiteral("PersonalHomePage"),
    QStringLiteral("PrimaryTelephoneNumber"),
    QStringLiteral("Profession"),
    QStringLiteral("RadioTelephoneNumber"),
    QStringLiteral("ReferredBy"),
    QStringLiteral("Saved"),
    QStringLiteral("SelectedMailingAddress"),
    QStringLiteral("Sensitivity"),
    QStringLiteral("Session"),
    QStringLiteral("Size"),
    QStringLiteral("Spouse"),
    QStringLiteral("Subject"),
    QStringLiteral("Suffix"),
    QStringLiteral("TelexNumber"),
    QStringLiteral("Title"),
    QStringLiteral("TTYTDDTelephoneNumber"),
    QStringLiteral("UnRead"),
    QStringLiteral("User1"),
    QStringLiteral("User2"),
    QStringLiteral("User3"),
    QStringLiteral("User4"),
    QStringLiteral("UserCertificate"),
    QStringLiteral("UserProperties"),
    QStringLiteral("WebPage"),
    QStringLiteral("YomiCompanyName"),
    QStringLiteral("YomiFirstName"),
    QStringLiteral("YomiLastName"),
};
// task (65)
const QStringList taskNames = {
    QStringLiteral("Actions"),
    QStringLiteral("ActualWork"),
    QStringLiteral("Application"),
    QStringLiteral("Attachments"),
    QStringLiteral("AutoResolvedWinner"),
    QStringLiteral("BillingInformation"),
    QStringLiteral("Body"),
    QStringLiteral("CardData"),
    QStringLiteral("Categories"),
    QStringLiteral("Class"),
    QStringLiteral("Companies"),
    QStringLiteral("Complete"),
    QStringLiteral("Conflicts"),
    QStringLiteral("ContactNames"),
    QStringLiteral("ConversationIndex"),
    QStringLiteral("ConversationTopic"),
    QStringLiteral("CreationTime"),
    QStringLiteral("DateCompleted"),
    QStringLiteral("DelegationState"),
    QStringLiteral("Delegator"),
    QStringLiteral("DownloadState"),
    QStringLiteral("DueDate"),
    QStringLiteral("EntryID"),
    QStringLiteral("FormDescription"),
    QStringLiteral("GetInspector"),
    QStringLiteral("Importance"),
    QStringLiteral("InternetCodepage"),
    QStringLiteral("IsConflict"),
    QStringLiteral("IsRecurring"),
    QStringLiteral("ItemProperties"),
    QStringLiteral("LastModificationTime"),
    QStringLiteral("Links"),
    QStringLiteral("MarkForDownload"),
    QStringLiteral("MessageClass"),
    QStringLiteral("Mileage"),
    QStringLiteral("NoAging"),
    QStringLiteral("Ordinal"),
    QStringLiteral("OutlookInternalVersion"),
    QStringLiteral("OutlookVersion"),
    QStringLiteral("Owner"),
    QStringLiteral("Ownership"),
    QStringLiteral("Parent"),
    QStringLiteral("PercentComplete"),
    QStringLiteral("Recipients"),
    QStringLiteral("ReminderOverrideDefault"),
    QStringLiteral("ReminderPlaySound"),
    QStringLiteral("ReminderSet"),
    QStringLiteral("ReminderSoundFile"),
    QStringLiteral("ReminderTime"),
    QStringLiteral("ResponseState"),
    QStringLiteral("Role"),
    QStringLiteral("Saved"),
    QStringLiteral("SchedulePlusPriority"),
    QStringLiteral("Sensitivity"),
    QStringLiteral("Session"),
    QStringLiteral("Size"),
    QStringLiteral("StartDate"),
    QStringLiteral("Status"),
    QStringLiteral("StatusOnCompletionRecipients"),
    QStringLiteral("StatusUpdateRecipients"),
    QStringLiteral("Subject"),
    QStringLiteral("TeamTask"),
    QStringLiteral("TotalWork"),
    QStringLiteral("UnRead"),
    QStringLiteral("UserProperties"),
};
// appointment (69)
const QStringList appointmentNames = {
    QStringLiteral("Actions"),
    QStringLiteral("AllDayEvent"),
    QStringLiteral("Application"),
    QStringLiteral("Attachments"),
    QStringLiteral("AutoResolvedWinner"),
    QStringLiteral("BillingInformation"),
    QStringLiteral("Body"),
    QStringLiteral("BusyStatus"),
    QStringLiteral("Categories"),
    QStringLiteral("Class"),
    QStringLiteral("Companies"),
    QStringLiteral("ConferenceServerAllowExternal"),
    QStringLiteral("ConferenceServerPassword"),
    QStringLiteral("Conflicts"),
    QStringLiteral("ConversationIndex"),
    QStringLiteral("ConversationTopic"),
    QStringLiteral("CreationTime"),
    QStringLiteral("DownloadState"),
    QStringLiteral("Duration"),
    QStringLiteral("End"),
    QStringLiteral("EntryID"),
    QStringLiteral("FormDescription"),
    QStringLiteral("GetInspector"),
    QStringLiteral("Importance"),
    QStringLiteral("InternetCodepage"),
    QStringLiteral("IsConflict"),
    QStringLiteral("IsOnlineMeeting"),
    QStringLiteral("IsRecurring"),
    QStringLiteral("ItemProperties"),
    QStringLiteral("LastModificationTime"),
    QStringLiteral("Links"),
    QStringLiteral("Location"),
    QStringLiteral("MarkForDownload"),
    QStringLiteral("MeetingStatus"),
    QStringLiteral("MeetingWorkspaceURL"),
    QStringLiteral("MessageClass"),
    QStringLiteral("Mileage"),
    QStringLiteral("NetMeetingAutoStart"),
    QStringLiteral("NetMeetingDocPathName"),
    QStringLiteral("NetMeetingOrganizerAlias"),
    QStringLiteral("NetMeetingServer"),
    QStringLiteral("NetMeetingType"),
    QStringLiteral("NetShowURL"),
    QStringLiteral("NoAging"),
    QStringLiteral("OptionalAttendees"),
    QStringLiteral("Organizer"),
    QStringLiteral("OutlookInternalVersion"),
    QStringLiteral("OutlookVersion"),
    QStringLiteral("Parent"),
    QStringLiteral("Recipients"),
    QStringLiteral("RecurrenceState"),
    QStringLiteral("ReminderMinutesBeforeStart"),
    QStringLiteral("ReminderOverrideDefault"),
    QStringLiteral("ReminderPlaySound"),
    QStringLiteral("ReminderSet"),
    QStringLiteral("ReminderSoundFile"),
    QStringLiteral("ReplyTime"),
    QStringLiteral("RequiredAttendees"),
    QStringLiteral("Resources"),
    QStringLiteral("ResponseRequested"),
    QStringLiteral("ResponseStatus"),
    QStringLiteral("Saved"),
    QStringLiteral("Sensitivity"),
    QStringLiteral("Session"),
    QStringLiteral("Size"),
    QStringLiteral("Start"),
    QStringLiteral("Subject"),
    QStringLiteral("UnRead"),
    QStringLiteral("UserProperties"),
};
// note (26)
const QStringList noteNames = {
    QStringLiteral("Application"),
    QStringLiteral("AutoResolvedWinner"),
    QStringLiteral("Body"),
    QStringLiteral("Categories"),
    QStringLiteral("Class"),
    QStringLiteral("Color"),
    QStringLiteral("Conflicts"),
    QStringLiteral("CreationTime"),
    QStringLiteral("DownloadState"),
    QStringLiteral("EntryID"),
    QStringLiteral("GetInspector"),
    QStringLiteral("Height"),
    QStringLiteral("IsConflict"),
    QStringLiteral("ItemProperties"),
    QStringLiteral("LastModificationTime"),
    QStringLiteral("Left"),
    QStringLiteral("Links"),
    QStringLiteral("MarkForDownload"),
    QStringLiteral("MessageClass"),
    QStringLiteral("Parent"),
    QStringLiteral("Saved"),
    QStringLiteral("Session"),
    QStringLiteral("Size"),
    QStringLiteral("Subject"),
    QStringLiteral("Top"),
    QStringLiteral("Width"),
};
// mail (83)
const QStringList mailNames = {
    QStringLiteral("Actions"),
    QStringLiteral("AlternateRecipientAllowed"),
    QStringLiteral("Application"),
    QStringLiteral("Attachments"),
    QStringLiteral("AutoForwarded"),
    QStringLiteral("AutoResolvedWinner"),
    QStringLiteral("BCC"),
    QStringLiteral("BillingInformation"),
    QStringLiteral("Body"),
    QStringLiteral("BodyFormat"),
    QStringLiteral("Categories"),
    QStringLiteral("CC"),
    QStringLiteral("Class"),
    QStringLiteral("Companies"),
    QStringLiteral("Conflicts"),
    QStringLiteral("ConversationIndex"),
    QStringLiteral("ConversationTopic"),
    QStringLiteral("CreationTime"),
    QStringLiteral("DeferredDeliveryTime"),
    QStringLiteral("DeleteAfterSubmit"),
    QStringLiteral("DownloadState"),
    QStringLiteral("EnableSharedAttachments"),
    QStringLiteral("EntryID"),
    QStringLiteral("ExpiryTime"),
    QStringLiteral("FlagDueBy"),
    QStringLiteral("FlagIcon"),
    QStringLiteral("FlagRequest"),
    QStringLiteral("FlagStatus"),
    QStringLiteral("FormDescription"),
    QStringLiteral("GetInspector"),
    QStringLiteral("HasCoverSheet"),
    QStringLiteral("HTMLBody"),
    QStringLiteral("Importance"),
    QStringLiteral("InternetCodepage"),
    QStringLiteral("IsConflict"),
    QStringLiteral("IsIPFax"),
    QStringLiteral("ItemProperties"),
    QStringLiteral("LastModificationTime"),
    QStringLiteral("Links"),
    QStringLiteral("MarkForDownload"),
    QStringLiteral("MessageClass"),
    QStringLiteral("Mileage"),
    QStringLiteral("NoAging"),
    QStringLiteral("OriginatorDeliveryReportRequested"),
    QStringLiteral("OutlookInternalVersion"),
    QStringLiteral("OutlookVersion"),
    QStringLiteral("Parent"),
    QStringLiteral("Permission"),
    QStringLiteral("PermissionService"),
    QStringLiteral("ReadReceiptRequested"),
    QStringLiteral("ReceivedByEntryID"),
    QStringLiteral("ReceivedByName"),
    QStringLiteral("ReceivedOnBehalfOfEntryID"),
    QStringLiteral("ReceivedOnBehalfOfName"),
    QStringLiteral("ReceivedTime"),
    QStringLiteral("RecipientReassignmentProhibited"),
    QStringLiteral("Recipients"),
    QStringLiteral("ReminderOverrideDefault"),
    QStringLiteral("ReminderPlaySound"),
    QStringLiteral("ReminderSet"),
    QStringLiteral("ReminderSoundFile"),
    QStringLiteral("ReminderTime"),
    QStringLiteral("RemoteStatus"),
    QStringLiteral("ReplyRecipientNames"),
    QStringLiteral("ReplyRecipients"),
    QStringLiteral("Saved"),
    QStringLiteral("SaveSentMessageFolder"),
    QStringLiteral("SenderEmailAddress"),
    QStringLiteral("SenderEmailType"),
    QStringLiteral("SenderName"),
    QStringLiteral("Sensitivity"),
    QStringLiteral("Sent"),
    QStringLiteral("SentOn"),
    QStringLiteral("SentOnBehalfOfName"),
    QStringLiteral("Session"),
    QStringLiteral("Size"),
    QStringLiteral("Subject"),
    QStringLiteral("Submitted"),
    QStringLiteral("To"),
    QStringLiteral("UnRead"),
    QStringLiteral("UserProperties"),
    QStringLiteral("VotingOptions"),
    QStringLiteral("VotingResponse"),
};
// meeting (58)
const QStringList meetingNames = {
    QStringLiteral("Actions"),
    QStringLiteral("Application"),
    QStringLiteral("Attachments"),
    QStringLiteral("AutoForwarded"),
    QStringLiteral("AutoResolvedWinner"),
    QStringLiteral("BillingInformation"),
    QStringLiteral("Body"),
    QStringLiteral("Categories"),
    QStringLiteral("Class"),
    QStringLiteral("Companies"),
    QStringLiteral("Conflicts"),
    QStringLiteral("ConversationIndex"),
    QStringLiteral("ConversationTopic"),
    QStringLiteral("CreationTime"),
    QStringLiteral("DeferredDeliveryTime"),
    QStringLiteral("DeleteAfterSubmit"),
    QStringLiteral("DownloadState"),
    QStringLiteral("EntryID"),
    QStringLiteral("ExpiryTime"),
    QStringLiteral("FlagDueBy"),
    QStringLiteral("FlagIcon"),
    QStringLiteral("FlagRequest"),
    QStringLiteral("FlagStatus"),
    QStringLiteral("FormDescription"),
    QStringLiteral("GetInspector"),
    QStringLiteral("Importance"),
    QStringLiteral("IsConflict"),
    QStringLiteral("ItemProperties"),
    QStringLiteral("LastModificationTime"),
    QStringLiteral("Links"),
    QStringLiteral("MarkForDownload"),
    QStringLiteral("MeetingWorkspaceURL"),
    QStringLiteral("MessageClass"),
    QStringLiteral("Mileage"),
    QStringLiteral("NoAging"),
    QStringLiteral("OriginatorDeliveryReportRequested"),
    QStringLiteral("OutlookInternalVersion"),
    QStringLiteral("OutlookVersion"),
    QStringLiteral("Parent"),
    QStringLiteral("ReceivedTime"),
    QStringLiteral("Recipients"),
    QStringLiteral("ReminderSet"),
    QStringLiteral("ReminderTime"),
    QStringLiteral("ReplyRecipients"),
    QStringLiteral("Saved"),
    QStringLiteral("SaveSentMessageFolder"),
    QStringLiteral("SenderEmailAddress"),
    QStringLiteral("SenderEmailType"),
    QStringLiteral("SenderName"),
    QStringLiteral("Sensitivity"),
    QStringLiteral("Sent"),
    QStringLiteral("SentOn"),
    QStringLiteral("Session"),
    QStringLiteral("Size"),
    QStringLiteral("Subject"),
    QStringLiteral("Submitted"),
    QStringLiteral("UnRead"),
    QStringLiteral("UserProperties"),
};
// report (36)
const QStringList reportNames = {
    QStringLiteral("Actions"),
    QStringLiteral("Application"),
    QStringLiteral("Attachments"),
    QStringLiteral("AutoResolvedWinner"),
    QStringLiteral("BillingInformation"),
    QStringLiteral("Body"),
    QStringLiteral("Categories"),
    QStringLiteral("Class"),
    QStringLiteral("Companies"),
    QStringLiteral("Conflicts"),
    QStringLiteral("ConversationIndex"),
    QStringLiteral("ConversationTopic"),
    QStringLiteral("CreationTime"),
    QStringLiteral("DownloadState"),
    QStringLiteral("EntryID"),
    QStringLiteral("FormDescription"),
    QStringLiteral("GetInspector"),
    QStringLiteral("Importance"),
    QStringLiteral("IsConflict"),
    QStringLiteral("ItemProperties"),
    QStringLiteral("LastModificationTime"),
    QStringLiteral("Links"),
    QStringLiteral("MarkForDownload"),
    QStringLiteral("MessageClass"),
    QStringLiteral("Mileage"),
    QStringLiteral("NoAging"),
    QStringLiteral("OutlookInternalVersion"),
    QStringLiteral("OutlookVersion"),
    QStringLiteral("Parent"),
    QStringLiteral("Saved"),
    QStringLiteral("Sensitivity"),
    QStringLiteral("Session"),
    QStringLiteral("Size"),
    QStringLiteral("Subject"),
    QStringLiteral("UnRead"),
    QStringLiteral("UserProperties"),
};

// Names that are members or identifiers rather than values: they are not listed.
const QSet<QString> notListed = {
    QStringLiteral("Actions"),
    QStringLiteral("Attachments"),
    QStringLiteral("ConversationIndex"),
    QStringLiteral("Email1EntryID"),
    QStringLiteral("Email2EntryID"),
    QStringLiteral("Email3EntryID"),
    QStringLiteral("EntryID"),
    QStringLiteral("GetInspector"),
    QStringLiteral("ItemProperties"),
    QStringLiteral("Links"),
    QStringLiteral("ReceivedByEntryID"),
    QStringLiteral("ReceivedOnBehalfOfEntryID"),
    QStringLiteral("Recipients"),
    QStringLiteral("ReplyRecipients"),
    QStringLiteral("UserProperties"),
};

// Copies the names that are not in the set and keeps their order, so a listing made this way comes
// out in the same order as its writing list. Names in the set that the list lacks have no effect,
// which lets one common set serve kinds with quite different properties.
QStringList without(const QStringList& names, const QSet<QString>& left)
{
    // A new list is filled because the source is one of the shared constant lists, which
    // WritingList also hands out in full.
    QStringList result;
    for (const QString& name : names)
        if (!left.contains(name))
            result.append(name);
    return result;
}

// Maps a kind to its list, or to null when the kind has none. The pointer refers to a constant of
// this file, so it stays valid while the program runs and must not be deleted. The loops that
// build the derived tables dereference the result without a test, so each kind named in those
// loops needs a case here.
const QStringList* writingList(Kind kind)
{
    switch (kind) {
    case Kind::Contact:
        return &contactNames;
    case Kind::Task:
        return &taskNames;
    case Kind::Appointment:
        return &appointmentNames;
    case Kind::Note:
        return &noteNames;
    case Kind::Mail:
        return &mailNames;
    case Kind::Meeting:
        return &meetingNames;
    case Kind::Report:
        return &reportNames;
    // TaskRequest, Post and None end up here. The first two can be read, through a copy of the
    // mail names, but they have no list of their own for writing or listing. Because of this
    // default a newly added Kind also gives null until it has its own case.
    default:
        return nullptr;
    }
}

} // namespace

// Finds the kind by exact, case-sensitive comparison with the type names in each group. Both
// spellings of a group lead to the same kind: "MailItem" and "RDOMail" both give Kind::Mail, while
// "RDOMailItem" is in no group and gives Kind::None. This recognises more names than WritingKind,
// so the result of one must not be used in place of the other.
Kind ReadingKind(const QString& typeName)
{
    // Built on the first call and then reused. No type name occurs in two groups, so the order of
    // the groups does not affect the result; a name added twice would take the kind of the earlier
    // group.
    static const QList<QPair<QStringList, Kind>> groups = {
        {{QStringLiteral("ContactItem"), QStringLiteral("RDOContactItem")}, Kind::Contact},
        {{QStringLiteral("TaskItem"), QStringLiteral("RDOTaskItem")}, Kind::Task},
        {{QStringLiteral("AppointmentItem"), QStringLiteral("RDOAppointmentItem")}, Kind::Appointment},
        {{QStringLiteral("NoteItem"), QStringLiteral("RDONoteItem")}, Kind::Note},
        {{QStringLiteral("MailItem"), QStringLiteral("RDOMail")}, Kind::Mail},
        {{QStringLiteral("MeetingItem"), QStringLiteral("RDOMeetingItem")}, Kind::Meeting},
        {{QStringLiteral("ReportItem"), QStringLiteral("RDOReportItem")}, Kind::Report},
        {{QStringLiteral("TaskRequestItem"), QStringLiteral("RDOTaskRequestItem")}, Kind::TaskRequest},
        {{QStringLiteral("PostItem"), QStringLiteral("RDOPostItem")}, Kind::Post},
    };
    for (const auto& [names, kind] : groups)
        if (names.contains(typeName))
            return kind;
    // None has no entry in the reading tables, so InReadingTable answers false for any property of
    // an unknown type, an empty type name included.
    return Kind::None;
}

// Finds the kind that decides which writing list applies, again by exact comparison. It knows
// fewer type names than ReadingKind: "RDOMail", "RDOAppointmentItem", "RDOMeetingItem" and the
// task request and post types all give Kind::None here, although each has a kind for reading. For
// example, "RDOMail" is Kind::Mail when read, but WritingKind gives None and WritingList then
// gives null, so there is no list to check a property name against.
Kind WritingKind(const QString& typeName)
{
    // One type name per row, so the two spellings of a kind are entered separately and one can be
    // present without the other. Adding a row makes the writing list of that kind apply to the
    // type, which means that names outside the list can then be turned down.
    static const QList<QPair<QString, Kind>> words = {
        {QStringLiteral("ContactItem"), Kind::Contact},
        {QStringLiteral("RDOContactItem"), Kind::Contact},
        {QStringLiteral("TaskItem"), Kind::Task},
        {QStringLiteral("RDOTaskItem"), Kind::Task},
        {QStringLiteral("AppointmentItem"), Kind::Appointment},
        {QStringLiteral("NoteItem"), Kind::Note},
        {QStringLiteral("RDONoteItem"), Kind::Note},
        {QStringLiteral("MailItem"), Kind::Mail},
        {QStringLiteral("MeetingItem"), Kind::Meeting},
        {QStringLiteral("ReportItem"), Kind::Report},
        {QStringLiteral("RDOReportItem"), Kind::Report},
    };
    for (const auto& [word, kind] : words)
        if (word == typeName)
            return kind;
    // None means that no writing list applies, which differs from a list that lacks the name:
    // WritingList gives null for it, not an empty list.
    return Kind::None;
}

// Tells whether the name is in the kind's reading set. The comparison is case-sensitive, so
// "Subject" is found for a mail and "subject" is not. A false does not prove that the kind lacks
// the property: "Email1Address" of a contact and "To" of a mail are taken out of the sets on
// purpose, yet they remain in the writing and listing lists. A caller that wants those values has
// to deal with them apart from this test.
bool InReadingTable(Kind kind, const QString& name)
{
    // The lambda runs once, on the first call, and the finished sets are never changed afterwards.
    // The key is the kind's integer value, so the lookup at the end must make the same cast.
    static const QHash<int, QSet<QString>> tables = [] {
        QHash<int, QSet<QString>> t;
        // These four names are taken from the mail and the meeting sets. The mail list holds all
        // four, so its 83 names leave 79 for reading. The meeting list holds only SenderName, and
        // removing the other three from it does nothing.
        const QSet<QString> mailStages = {
            QStringLiteral("SenderName"), QStringLiteral("To"), QStringLiteral("CC"), QStringLiteral("BCC")};
        // Exactly the kinds for which writingList has a list; its result is dereferenced below
        // without a null test. A new kind with its own list has to be added to the switch in
        // writingList, to this loop and to the one in ListingList, or it will be missing from
        // reading or from listing.
        for (Kind k :
             {Kind::Contact, Kind::Task, Kind::Appointment, Kind::Note, Kind::Mail, Kind::Meeting, Kind::Report}) {
            // Both iterators come from the same stored list, because writingList returns a pointer
            // to it and not a copy. The set loses the order of the names, which does not matter
            // for a membership test.
            QSet<QString> names(writingList(k)->begin(), writingList(k)->end());
            // The three address names stay in contactNames, so they can still be written and
            // listed; only the reading test answers false for them. The matching AddressType,
            // DisplayName and EntryID names are left in the set.
            if (k == Kind::Contact)
                names -= QSet<QString>{
                    QStringLiteral("Email1Address"), QStringLiteral("Email2Address"), QStringLiteral("Email3Address")};
            if (k == Kind::Mail || k == Kind::Meeting)
                names -= mailStages;
            // This makes HTMLBody a name that can be read from a task but is not in its writing
            // list: the task's 65 names become 66 here. It is also absent from the task listing,
            // which is made from the writing list.
            if (k == Kind::Task)
                names.insert(QStringLiteral("HTMLBody"));
            t.insert(int(k), names);
        }
        // TaskRequest and Post share the mail set, which already lacks the four names removed
        // above. These two lines must come after the loop: before it there is no entry for Mail,
        // value would return an empty set, and every name would be refused for both kinds without
        // any error. Any later change to the mail names reaches both kinds as well.
        t.insert(int(Kind::TaskRequest), t.value(int(Kind::Mail)));
        t.insert(int(Kind::Post), t.value(int(Kind::Mail)));
        return t;
    }();
    // For a kind without an entry, such as None, value returns an empty set, so the answer is
    // false and the lookup adds nothing to the table.
    return tables.value(int(kind)).contains(name);
}

// Gives the names that may be written for the kind, or null for TaskRequest, Post and None.
// Callers must test the pointer before using it, and must keep null apart from a list that lacks
// the name: null says that there is nothing to check against, a missing name says that the kind
// does not accept it. The list belongs to this file and stays valid for the whole run.
const QStringList* WritingList(Kind kind)
{
    return writingList(kind);
}

// Gives the names to show for the kind, in the order of its writing list. It is neither the
// reading set nor the writing list: "EntryID" can be read but is not listed, and "To" of a mail is
// listed although InReadingTable answers false for it. The result is a reference to a list that
// lives as long as the program, so it can be kept without a copy.
const QStringList& ListingList(Kind kind)
{
    // All listings are made together on the first call, whichever kind is asked for. The hash must
    // stay unchanged after that, because the references handed out point into it.
    static const QHash<int, QStringList> lists = [] {
        QHash<int, QStringList> l;
        for (Kind k :
             {Kind::Contact, Kind::Task, Kind::Appointment, Kind::Note, Kind::Mail, Kind::Meeting, Kind::Report}) {
            // A fresh copy for each kind, so that the exception made for reports below does not
            // carry over to other kinds. For a note the set removes EntryID, GetInspector,
            // ItemProperties and Links, which leaves 22 of its 26 names.
            QSet<QString> left = notListed;
            // Taking these two names out of the exclusion set puts them into the listing, for
            // reports only. Of the 36 report names, Actions, Attachments, ConversationIndex,
            // EntryID, ItemProperties and UserProperties are still dropped, so 30 are listed;
            // without this exception it would be 28.
            if (k == Kind::Report)
                left -= QSet<QString>{QStringLiteral("GetInspector"), QStringLiteral("Links")};
            l.insert(int(k), without(*writingList(k), left));
        }
        return l;
    }();
    // Static because the function returns a reference: a local or temporary empty list would be
    // gone by the time the caller looked at it.
    static const QStringList none;
    // A missing entry is looked for explicitly because value would return a copy, and a reference
    // to that copy could not be returned.
    const auto it = lists.constFind(int(kind));
    // TaskRequest, Post and None have no entry and give the shared empty list, so a caller can
    // loop over the result without a test. Unlike in the reading tables, TaskRequest and Post do
    // not borrow the mail names here.
    return it == lists.constEnd() ? none : *it;
}

} // namespace OutlookPropertyTables
