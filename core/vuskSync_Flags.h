#pragma once

#include "platform/FileSystem.h"

#include <QString>

#include <array>
#include <functional>

class vuskSync_FileInfo;

// The flag words of one run, parsed once at its start, with the per-situation answers of its answer code
// ("?=" and one letter per file situation 1 to 11). The answers and don't-ask marks change during the
// run as the user answers; nothing of that is written back into the flag text.
class vuskSync_Flags
{
public:
    static constexpr int StatusCount = 11;

    bool readonly = false;
    bool writeonly = false;
    bool zip = false;
    bool encrypt = false;
    bool versioning = false;
    bool deltasync = false;
    bool saveversion = false;
    bool saveattributes = false;
    bool resetarchivbitupload = false;
    bool resetarchivbitdownload = false;
    bool nodelverz = false;
    bool admin = false;
    qint16 deleteflag = 0;  // 1 recycle bin, 2 delete folder, 0 plain delete
    qint16 checkmethod = 0; // bits: 1 date, 2 size, 4 CRC-32
    bool registerdll = false;
    bool execute = false;
    bool indexloaded = false;
    // The run's index is not the one this computer last saw (taken back from a backup, older than the one
    // it saw, or another exchange folder's): a file it lacks is brought back, never deleted here.
    bool indexrecovered = false;
    // None of the states this computer recorded belong to the run's index (another exchange folder's): the
    // folder is new to the configuration, and no state decides anything.
    bool indexforeign = false;
    // The run's index is not known whole (a server script's answer without its end line): a record it
    // lacks may have been deleted or only left out, so it decides nothing for a file in step here.
    bool indexunconfirmed = false;
    // Set for each file in turn: its folder lies on another file system than the one its state was recorded
    // on (a disk came, went or was swapped), so the state tells nothing of the local file.
    bool statesunknown = false;
    // Which of two versions came later is not known: the run's index went back from the one this computer saw,
    // or cannot be placed after it. No date decides then (a file reverted by hand carries an old date, an edit
    // of an older copy a new one): a record that differs from this computer's state and a local file that
    // differs from the record are both kept, and only a change made here on that state travels.
    bool orderunknown = false;
    QString CheckValue; // the letters after "?=", as found (not completed)
    // When the run started, as UtcStamp (set by setFlags): a state this computer recorded with a later date was
    // made under a clock that ran ahead.
    QString runStamp;
    // How the file system of the item's local file keeps dates: its dates are compared within that.
    FileSystem::DateKeeping localDates;
    // Whether the local file and the exchange copy hold the same bytes. Asked only when both changed to one
    // size within one date: two edits that agree in both may still differ. Unset: they count as the same.
    std::function<bool(const vuskSync_FileInfo& local, const vuskSync_FileInfo& exchange)> sameContent;
    // The exchange copy's bytes are at hand (a data file on a path): a file of unknown state or order is
    // compared with them before it is named a conflict.
    bool contentAtHand = false;

    // Parses a run's flag text; words are matched whole and case-sensitively.
    void setFlags(const QString& text);
    // The flags as words again, in a fixed order; "preview" and words of other users are not reproduced.
    QString flags() const;
    // The words that describe the exchange folder's data (stored with the index).
    QString MainFlags() const;

    // Per-situation state; status 1 to 11. Outside that range the getters answer false/0 and the
    // setters do nothing.
    bool msgboxagain(qint16 status) const;
    qint16 msgboxvalue(qint16 status) const;
    void setmsgboxagain(qint16 status, bool mark);
    void setmsgboxvalue(qint16 status, qint16 answer);

private:
    std::array<bool, StatusCount> m_dontAsk{};
    std::array<qint16, StatusCount> m_answer{};
};
