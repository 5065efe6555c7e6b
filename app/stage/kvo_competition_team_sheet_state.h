#pragma once

#include "model/kvo_team.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

template <typename T> class KvoDialogOutcome;

// The open team sheet: the teams it offers (maps with id and name) and how it ended.
class KvoCompetitionTeamSheetState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the stage's sheets")
    Q_PROPERTY(QVariantList teams READ teams CONSTANT)
    Q_PROPERTY(QVariant currentId READ currentId CONSTANT)

public:
    KvoCompetitionTeamSheetState(const QList<KvoTeam>& teams, std::optional<QString> currentId,
                                 QObject* parent = nullptr);
    ~KvoCompetitionTeamSheetState() override;

    QVariantList teams() const { return m_teams; }
    QVariant currentId() const;

    // A card was tapped: the sheet closes with that id.
    Q_INVOKABLE void choose(const QString& teamId);
    // Closed any other way: nothing.
    Q_INVOKABLE void dismiss();

    std::shared_ptr<KvoDialogOutcome<QString>> outcome() const { return m_outcome; }

private:
    QVariantList m_teams;
    std::optional<QString> m_currentId;
    std::shared_ptr<KvoDialogOutcome<QString>> m_outcome;
};
