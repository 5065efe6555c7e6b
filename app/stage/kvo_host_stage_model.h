#pragma once

#include "model/kvo_extra_track.h"

#include <optional>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class KorvantoDesktopPageState;

// What the host's stage view reads of the desktop page and the operations its controls run: the
// inputs of CompetitionPlayerView as the host passes them, refreshed on every rebuild (positions
// on their own signal), and the page's operations by their names. Times cross as milliseconds.
class KvoHostStageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("main/desktop_page_state.h")
    Q_PROPERTY(KorvantoDesktopPageState* pageState READ pageState WRITE setPageState NOTIFY pageStateChanged)
    Q_PROPERTY(bool active READ active NOTIFY changed)
    Q_PROPERTY(QVariant team READ team NOTIFY changed)
    Q_PROPERTY(double positionMs READ positionMs NOTIFY positionsChanged)
    Q_PROPERTY(double durationMs READ durationMs NOTIFY positionsChanged)
    Q_PROPERTY(bool playing READ playing NOTIFY changed)
    Q_PROPERTY(bool otherPlaying READ otherPlaying NOTIFY changed)
    Q_PROPERTY(bool trackReady READ trackReady NOTIFY changed)
    Q_PROPERTY(bool preparing READ preparing NOTIFY changed)
    Q_PROPERTY(bool cueActive READ cueActive NOTIFY changed)
    Q_PROPERTY(bool startupBrimlo READ startupBrimlo NOTIFY changed)
    Q_PROPERTY(bool forceMaxVolume READ forceMaxVolume NOTIFY changed)
    Q_PROPERTY(int fadeOutSeconds READ fadeOutSeconds NOTIFY changed)
    Q_PROPERTY(int playedThresholdPercent READ playedThresholdPercent NOTIFY changed)
    Q_PROPERTY(int playedVisibleMinutes READ playedVisibleMinutes NOTIFY changed)
    Q_PROPERTY(QVariant activeExtraTrackId READ activeExtraTrackId NOTIFY changed)
    Q_PROPERTY(double extraPositionMs READ extraPositionMs NOTIFY positionsChanged)
    Q_PROPERTY(double extraDurationMs READ extraDurationMs NOTIFY positionsChanged)
    Q_PROPERTY(QStringList playedExtraTracks READ playedExtraTracks NOTIFY changed)
    Q_PROPERTY(QVariantList mainPrograms READ mainPrograms NOTIFY changed)

public:
    explicit KvoHostStageModel(QObject* parent = nullptr);

    KorvantoDesktopPageState* pageState() const;
    void setPageState(KorvantoDesktopPageState* page);

    bool active() const;
    QVariant team() const;
    double positionMs() const;
    double durationMs() const;
    bool playing() const;
    bool otherPlaying() const;
    bool trackReady() const;
    bool preparing() const;
    bool cueActive() const;
    bool startupBrimlo() const;
    bool forceMaxVolume() const;
    int fadeOutSeconds() const;
    int playedThresholdPercent() const;
    int playedVisibleMinutes() const;
    QVariant activeExtraTrackId() const;
    double extraPositionMs() const;
    double extraDurationMs() const;
    QStringList playedExtraTracks() const;
    QVariantList mainPrograms() const;

    // The Brimlo buttons of the player panels and the library menu.
    Q_INVOKABLE void enter();
    Q_INVOKABLE void play();
    Q_INVOKABLE void startCue();
    Q_INVOKABLE void endCue();
    Q_INVOKABLE void pause();
    Q_INVOKABLE void reset();
    Q_INVOKABLE void openTeams();
    // A program of the current team.
    Q_INVOKABLE void selectProgram(const QString& programId);
    // Extra tracks cross as the view's maps (with their id).
    Q_INVOKABLE void playExtraTrack(const QVariant& track);
    Q_INVOKABLE void fadeOutExtraTrack(const QVariant& track);
    Q_INVOKABLE void setStartupBrimlo(bool value);
    Q_INVOKABLE void setForceMaxVolume(bool value);
    Q_INVOKABLE void setFadeOutSeconds(int value);
    Q_INVOKABLE void setPlayedThresholdPercent(int value);
    Q_INVOKABLE void setPlayedVisibleMinutes(int value);
    // The menu card "Hauptansicht": asks first.
    Q_INVOKABLE void exit();
    // Escape outside text fields with nothing open, and the mouse's back button.
    Q_INVOKABLE void back();

Q_SIGNALS:
    void pageStateChanged();
    void changed();
    void positionsChanged();

private:
    std::optional<KvoExtraTrack> currentExtraTrack(const QVariant& track) const;
    void run(QCoro::Task<> task, const QString& failurePrefix);

    QPointer<KorvantoDesktopPageState> m_page;
    QMetaObject::Connection m_stateConnection;
    QMetaObject::Connection m_positionsConnection;
};
