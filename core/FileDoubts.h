#pragma once

#include <QHash>
#include <QSet>
#include <QString>

// The files a run left waiting for the user where the order of versions or the local states were not known
// (the exchange folder went back, the folder lies on another disk), or whose deletion it held back (most of a
// folder's files vanished at once), by their item's ID, compared ignoring case: the doubt each was judged
// under and the two versions it held then. The doubt stays with these files alone until the user decides; the
// rest of the folder and the index move on.
class FileDoubts
{
public:
    enum Kind : quint8 {
        Order = 1, // the exchange folder went back: no date orders the two versions
        Disk = 2,  // the folder lay on another disk than the state was made on
        Held = 4,  // gone here with most of its folder at once: not deleted elsewhere until the user confirms
    };
    struct Doubt
    {
        quint8 kinds = 0;
        QString local;    // the local file's version ("date|size") when the run left it
        QString exchange; // the exchange copy's version then; "" where it had none
    };

    // As the configuration writes it: ID, kinds, local version, exchange version, "|" between them, escaped.
    static FileDoubts Read(const QString& written);
    QString Written() const;

    const Doubt* Of(const QString& id) const;
    void Set(const QString& id, const Doubt& doubt);
    void Drop(const QString& id);
    // Drops the notes of every ID but these (lower case).
    void KeepOnly(const QSet<QString>& ids);
    bool isEmpty() const { return m_files.isEmpty(); }
    // Whether a note carries a doubt of a kind outside kinds.
    bool HoldsOtherThan(quint8 kinds) const;

private:
    struct Entry
    {
        QString id; // as written
        Doubt doubt;
    };
    QHash<QString, Entry> m_files; // by lower-case ID
};
