#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

class SheetData;
class vuskSheet;

// vuskFileSelect: the drives, optionally the user's special folders, and roots its host registers, as one
// lazily read tree in a vuskSheet, for picking a folder or a file.
//
// Rows: a root (drive by its mount point, "{label}" of a special folder, a registered root's caption) at
// depth 0; below a read row its folders, then its files. Every row that is not read yet is followed by one
// placeholder row "..." that opening the row replaces by the real contents, once: collapsing hides rows,
// reopening reads nothing. Rebuilding the roots (flags, a new Pattern, Register) drops everything read.
//
// Paths: the shown path of a row joins its ancestors' segments, root first, with "/" (none after a segment
// that already ends with "/", such as "/" itself or "outlook://"). A special-folder row shows "{label}";
// a registered root stands for its class name ("outlook://A/B" for folder B in folder A). Rows under an
// absolute local path are read from the file system; everything else is asked from the host through
// Extension.
//
// Contract: events are raised synchronously; connect Extension directly (its lists are the answer).
class vuskFileSelect : public QWidget
{
    Q_OBJECT

public:
    explicit vuskFileSelect(QWidget* parent = nullptr);

    // Opens the tree along pfd (segments split at "/" and "\", a root matched by its shown text) and
    // selects the deepest row reached; a row of the exact case wins over one that differs in case only.
    // Nothing matching keeps the old selection. Returns the texts of the selected row and its ancestors
    // joined as a path, "" when no row is selected.
    QString SelectPath(const QString& pfd);

    // "onlypath" hides files, "shellfolders" shows the special folders; setting rebuilds the roots.
    QString flags() const;
    void setFlags(const QString& f);
    // Stored only; setting a different text rebuilds the roots.
    QString Pattern() const { return m_pattern; }
    void setPattern(const QString& pattern);
    // Appends a root (icon name, caption, class name) and rebuilds the roots.
    void Register(const QString& ico, const QString& cap, const QString& classname);

    vuskSheet* vuskSheet1() const { return m_sheet; }
    // The shown path of row pos (see above); "" for no row.
    QString ShownPath(qint32 pos) const;

Q_SIGNALS:
    // The selection moved to a file row, or to any row while files are hidden: its shown path.
    void Click(const QString& file);
    // The selection moved to a folder or root row while files are shown: its shown path.
    void ClickPath(const QString& Path);
    // A file row was double-clicked; the path of its texts, a special folder as "{value name}".
    void DblClick(const QString& file);
    // A row outside the local file system is opened: the host appends the names of its subfolders to
    // lstpaths and, when lstfiles is given (files shown), the names of its items to *lstfiles.
    void Extension(const QString& pfd, QStringList* lstfiles, QStringList& lstpaths);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Root
    {
        QString icon;
        QString caption;
        QString className;
    };

    void BuildRoots();
    // Reads the row's contents when only its placeholder stands below it; false when the row was read.
    bool OpenRow(qint32 pos);
    void onExpand(qint32 pos);
    void onSelectionChanged();
    void onDblClick();
    // The real path of the row (special folders by their folder).
    QString RealPath(qint32 pos) const;
    QString JoinedPath(const SheetData& row, bool real, bool texts) const;
    qint32 LastDirectChild(qint32 pos) const;
    bool IsFileRow(qint32 pos) const;
    bool IsUnread(qint32 pos) const;

    vuskSheet* m_sheet = nullptr;
    bool m_filesShown = true;
    bool m_shellFolders = false;
    QString m_pattern = QStringLiteral("*.*");
    QList<Root> m_roots;
};
