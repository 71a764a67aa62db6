#pragma once

#include "platform/mailstore/MailTypes.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class MailItem;
class MailStore;

// One folder of a store: a Maildir or a vdir folder on disk. Counts and positions are read anew from the
// disk (a changed folder is listed again), items in the order of their unique names, subfolders by name.
// Folder names on disk keep "/" and "%" as "%2F" and "%25", and a leading "." as "%2E".
class MailFolder : public std::enable_shared_from_this<MailFolder>
{
public:
    MailFolder(std::shared_ptr<MailStore> store, QString dir, QString storeDir, QString storeName, ItemView view);

    QString Name() const;
    // Two backslashes, the store name, then each folder name after a backslash.
    QString FolderPath() const;
    // Nothing at a store's top folder.
    std::shared_ptr<MailFolder> Parent() const;
    int FolderCount() const;
    // Position from 1; nothing outside.
    std::shared_ptr<MailFolder> Folder(int position) const;
    // Makes the subfolder (of this folder's item type); nothing when the name cannot be a folder.
    std::shared_ptr<MailFolder> AddFolder(const QString& name);
    int ItemCount() const;
    std::shared_ptr<MailItem> Item(int position) const;
    // The item files as the folder holds them now. A walk over them meets each item once while other
    // programs add, rename and remove mails; positions move in a changed folder.
    QStringList ItemFiles() const;
    // The item of a file ItemFiles named, under its new name if a mail program renamed it; nothing once
    // it is gone.
    std::shared_ptr<MailItem> ItemOfFile(const QString& file) const;
    // A new item of the folder's type; it is written by its Save.
    std::shared_ptr<MailItem> AddItem();
    // The item of this folder (not its subfolders) with the entry ID, or nothing.
    std::shared_ptr<MailItem> FindItem(const QString& entryId) const;

    FolderType Type() const;
    QString dir() const { return m_dir; }
    QString storeDir() const { return m_storeDir; }
    QString storeName() const { return m_storeName; }
    ItemView view() const { return m_view; }
    const std::shared_ptr<MailStore>& store() const { return m_store; }
    bool IsStoreTop() const { return m_dir == m_storeDir; }
    // The same folder reached the other way.
    std::shared_ptr<MailFolder> As(ItemView view) const;

    static QString DisplayName(const QString& diskName);
    static QString DiskName(const QString& displayName);
    // Makes a folder of the type on disk (a Maildir for mail, the file "itemtype" for the others).
    static bool MakeFolder(const QString& dir, FolderType type);

private:
    std::shared_ptr<MailStore> m_store;
    QString m_dir;
    QString m_storeDir;
    QString m_storeName;
    ItemView m_view;
};
