/*
 * Lets QML call the dialog rules: each method passes its arguments on to a rules function and
 * returns the answer in a type QML can read. Window sizes become a KvoViewport first, and structs
 * travel as variant maps with fixed keys. No state is kept, so a binding gets a new answer only
 * when its arguments change.
 */
#include "kvo_team_dialogs_qml.h"

#include "kvo_team_dialog_rules.h"
#include "widgets/kvo_viewport.h"

QSizeF KvoTeamDialogRules::createDialogSize(double windowWidth, double windowHeight) const {
    return kvoTeamCreateDialogSize(KvoViewport::fromSize(windowWidth, windowHeight));
}

QSizeF KvoTeamDialogRules::editDialogSize(double windowWidth, double windowHeight) const {
    return kvoTeamEditDialogSize(KvoViewport::fromSize(windowWidth, windowHeight));
}

QVariantMap KvoTeamDialogRules::editArrangement(double bodyWidth) const {
    const KvoTeamEditArrangement arrangement = kvoTeamEditArrangement(bodyWidth);
    QVariantList columns;
    for (const QStringList& column : arrangement.columns) {
        // Each column goes in as one nested list, so columns and weights match by index: three
        // columns come with the weights 4, 5 and 4.
        columns.append(column);
    }
    QVariantList weights;
    for (int weight : arrangement.weights) {
        weights.append(weight);
    }
    return {{QStringLiteral("columns"), columns}, {QStringLiteral("weights"), weights}};
}

int KvoTeamDialogRules::qrSize(int columns, double sectionWidth) const {
    return kvoTeamEditQrSize(columns, sectionWidth);
}

bool KvoTeamDialogRules::qrStacked(double sectionWidth) const {
    return kvoTeamEditQrStacked(sectionWidth);
}

QVariantMap KvoTeamDialogRules::backupCardTexts(const QVariant& info) const {
    std::optional<KvoBackupInfo> backup;
    // Both undefined and null from QML leave backup empty, which the rule takes as no backup info.
    if (info.isValid() && !info.isNull()) {
        const QVariantMap map = info.toMap();
        KvoBackupInfo value;
        value.backupsPath = map.value(QStringLiteral("backupsPath")).toString();
        value.backupCount = map.value(QStringLiteral("backupCount")).toInt();
        const QVariant last = map.value(QStringLiteral("lastBackupAt"));
        // Without this check a missing time would convert to 0 and pass for the epoch.
        if (last.isValid() && !last.isNull()) {
            // JavaScript numbers are doubles, which hold whole milliseconds exactly up to 2^53;
            // the cast drops any fraction.
            value.lastBackupAt = static_cast<std::int64_t>(last.toDouble());
        }
        backup = value;
    }
    const KvoBackupCardTexts texts = kvoBackupCardTexts(backup);
    return {
        {QStringLiteral("lastBackup"), texts.lastBackup},
        {QStringLiteral("lastBackupActive"), texts.lastBackupActive},
        {QStringLiteral("count"), texts.count},
        {QStringLiteral("countActive"), texts.countActive},
        {QStringLiteral("path"), texts.path},
    };
}

QString KvoTeamDialogRules::specialFolderRowPath(const QString& path) const {
    return kvoTrainingFolderRowPath(path);
}
