#pragma once

#include "core/SyncEngineEvents.h"

#include <QStringList>

#include <functional>

// The owner window of an engine as a log. Every event lands in `events` as "Name(arg,arg,...)", all of its
// arguments in order, and in `calls` as its name followed by the arguments; the texts of errors, warnings,
// results and previewed files are also kept on their own for tests that ask about one kind only.
// `only`, when not empty, names the events the log keeps. `onEvent`, when set, runs after an event is
// recorded, to act in the middle of a run.
class RecordingOwner : public SyncEngineEvents
{
public:
    RecordingOwner() = default;
    explicit RecordingOwner(QStringList onlyThese)
        : only(std::move(onlyThese))
    {}

    QStringList only;
    QStringList events;
    QList<QStringList> calls;
    QStringList errors;
    QStringList warnings;
    QStringList results;
    QStringList previewed;
    std::function<void(const QStringList& call)> onEvent;

    // The calls of one event, each as its arguments only.
    QList<QStringList> argsOf(const QString& name) const
    {
        QList<QStringList> found;
        for (const QStringList& call : calls)
            if (call.first() == name)
                found << call.mid(1);
        return found;
    }
    // The log lines of one event.
    QStringList linesOf(const QString& name) const
    {
        QStringList found;
        for (const QString& line : events)
            if (line.startsWith(name + u'('))
                found << line;
        return found;
    }

    void clear()
    {
        events.clear();
        calls.clear();
        errors.clear();
        warnings.clear();
        results.clear();
        previewed.clear();
    }

    void StatusText(const QString& txt) override { record({QStringLiteral("StatusText"), txt}); }
    void ProgressBytes(qint64 bytes, qint64 total) override
    {
        record({QStringLiteral("ProgressBytes"), QString::number(bytes), QString::number(total)});
    }
    void ProgressFiles(qint32 files, qint32 total) override
    {
        record({QStringLiteral("ProgressFiles"), QString::number(files), QString::number(total)});
    }
    void NoCancel() override { record({QStringLiteral("NoCancel")}); }
    void LogResult(const QString& msg, qint16 typ) override
    {
        results << msg;
        record({QStringLiteral("LogResult"), msg, QString::number(typ)});
    }
    void ListSyncStatus(const QString& ico,
                        const QString& txt,
                        qint32 uploads,
                        const QString& status,
                        const QString& tag,
                        qint16 indent) override
    {
        previewed << txt;
        record({QStringLiteral("ListSyncStatus"),
                ico,
                txt,
                QString::number(uploads),
                status,
                tag,
                QString::number(indent)});
    }
    void ListAction(const QString& ico, const QString& txt) override
    {
        record({QStringLiteral("ListAction"), ico, txt});
    }
    void ListError(const QString& msg) override
    {
        errors << msg;
        record({QStringLiteral("ListError"), msg});
    }
    void ListWarning(const QString& msg) override
    {
        warnings << msg;
        record({QStringLiteral("ListWarning"), msg});
    }
    void ListOk(const QString& msg) override { record({QStringLiteral("ListOk"), msg}); }
    void ListStartAction(const QString& msg) override { record({QStringLiteral("ListStartAction"), msg}); }
    void ListEndAction(const QString& errtxt) override { record({QStringLiteral("ListEndAction"), errtxt}); }
    void ListVersion(const QString& txt,
                     const QString& dat,
                     const QString& status,
                     const QString& comment,
                     const QString& tag) override
    {
        record({QStringLiteral("ListVersion"), txt, dat, status, comment, tag});
    }
    void ListRestore(const QString& verz) override { record({QStringLiteral("ListRestore"), verz}); }
    void ListFolder(const QString& ico, const QString& itm, const QString& tag, qint16 indent) override
    {
        record({QStringLiteral("ListFolder"), ico, itm, tag, QString::number(indent)});
    }
    void ListInfo(const QString& ico, const QString& txt) override { record({QStringLiteral("ListInfo"), ico, txt}); }

private:
    void record(const QStringList& call)
    {
        if (!only.isEmpty() && !only.contains(call.first()))
            return;
        calls << call;
        events << call.first() + u'(' + call.mid(1).join(u',') + u')';
        if (onEvent)
            onEvent(call);
    }
};
