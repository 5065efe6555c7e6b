#pragma once

#include <QObject>
#include <QSizeF>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

// The decisions of the team dialogs, the count-track picker, the backup card and the training
// folder row, for their views.
class KvoTeamDialogRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE QSizeF createDialogSize(double windowWidth, double windowHeight) const;
    Q_INVOKABLE QSizeF editDialogSize(double windowWidth, double windowHeight) const;
    // {columns: [[section names]], weights: [proportions]}.
    Q_INVOKABLE QVariantMap editArrangement(double bodyWidth) const;
    Q_INVOKABLE int qrSize(int columns, double sectionWidth) const;
    Q_INVOKABLE bool qrStacked(double sectionWidth) const;
    // The card's texts and pill states; `info` is null or a map of backupsPath, backupCount and
    // lastBackupAt (milliseconds since the epoch, or null).
    Q_INVOKABLE QVariantMap backupCardTexts(const QVariant& info) const;
    Q_INVOKABLE QString specialFolderRowPath(const QString& path) const;
};
