#pragma once

#include <QString>
#include <QTreeView>

class QFileSystemModel;

// A tree of the local folders: SelectPath opens the tree down to a path and selects the deepest folder it
// reaches; choosing a row, by mouse or keys, raises Click with the row's folder.
class FolderTree : public QTreeView
{
    Q_OBJECT

public:
    explicit FolderTree(QWidget* parent = nullptr);

    // The folder selected, "" when the path reaches none.
    QString SelectPath(const QString& path);

Q_SIGNALS:
    void Click(const QString& folder);

private:
    QFileSystemModel* model_;
};
