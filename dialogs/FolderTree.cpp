/*
 * Shows directories through a QFileSystemModel cut down to its first column and reports a change
 * of the current row as a path. SelectPath sets the current row as well, so it can raise Click
 * too.
 */
#include "dialogs/FolderTree.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>

FolderTree::FolderTree(QWidget* parent)
    : QTreeView(parent)
    , model_(new QFileSystemModel(this))
{
    model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    model_->setRootPath(QDir::rootPath());
    setModel(model_);
    for (int column = 1; column < model_->columnCount(); ++column)
        hideColumn(column);
    header()->hide();
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        if (current.isValid())
            Q_EMIT Click(model_->filePath(current));
    });
}

QString FolderTree::SelectPath(const QString& path)
{
    QString folder = QDir::cleanPath(path.trimmed());
    // A level that is its own parent, such as a root, ends the climb.
    while (!folder.isEmpty() && !QFileInfo(folder).isDir()) {
        const QString parent = QFileInfo(folder).path();
        folder = parent == folder ? QString() : parent;
    }
    // A relative name such as "x" climbs to ".", which is a directory, so it is refused here.
    if (folder.isEmpty() || QFileInfo(folder).isRelative()) {
        selectionModel()->clearCurrentIndex();
        return {};
    }
    const QModelIndex index = model_->index(folder);
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
        expand(up);
    setCurrentIndex(index);
    scrollTo(index);
    return model_->filePath(index);
}
