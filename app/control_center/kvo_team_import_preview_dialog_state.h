#pragma once

#include "kvo_team_package_rules.h"
#include "store/kvo_dialog_outcome.h"

#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>

// The import preview "Team-Paket importieren?" over its summary: six rows (icon, label, value),
// the name boxes that have names, and the answer.
class KvoTeamImportPreviewDialogState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the team dialogs")
    Q_PROPERTY(QVariantList rows READ rows CONSTANT)
    Q_PROPERTY(QStringList nameBoxes READ nameBoxes CONSTANT)

public:
    explicit KvoTeamImportPreviewDialogState(KvoTeamImportPreview preview, QObject* parent = nullptr);
    ~KvoTeamImportPreviewDialogState() override;

    // Each row a map of "icon", "label" and "value".
    QVariantList rows() const;
    QStringList nameBoxes() const;

    Q_INVOKABLE void accept();  // "Importieren": true
    Q_INVOKABLE void cancel();  // "Abbrechen": false
    Q_INVOKABLE void dismiss(); // closed otherwise: none

    std::shared_ptr<KvoDialogOutcome<bool>> outcome() const { return m_outcome; }

private:
    KvoTeamImportPreview m_preview;
    std::shared_ptr<KvoDialogOutcome<bool>> m_outcome;
};
