#pragma once

#include "widgets/kvo_ui_clock.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <memory>

// The Brimlo quick guide: six steps taught on the stage view around a demo team whose 20 s track
// is simulated by an 80 ms clock. The user's own actions on the demo screen move the guide on.
// Nothing of the host is touched: no player, team or setting.
class KvoBrimloGuideState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Without a clock the guide uses the real one.
    Q_PROPERTY(KvoUiClock* clock READ clock WRITE setClock NOTIFY clockChanged)
    Q_PROPERTY(bool english READ english WRITE setEnglish NOTIFY changed)
    Q_PROPERTY(int stepIndex READ stepIndex NOTIFY changed)
    Q_PROPERTY(int stepCount READ stepCount CONSTANT)
    Q_PROPERTY(QString stepText READ stepText NOTIFY changed)
    Q_PROPERTY(QString counterText READ counterText NOTIFY changed)
    Q_PROPERTY(QString nextLabel READ nextLabel NOTIFY changed)
    // The card sits at the bottom on the first step, at the top after.
    Q_PROPERTY(bool cardAtTop READ cardAtTop NOTIFY changed)
    Q_PROPERTY(QString demoTeamName READ demoTeamName NOTIFY changed)
    Q_PROPERTY(QVariant demoTeam READ demoTeam NOTIFY changed)
    Q_PROPERTY(double demoPositionMs READ demoPositionMs NOTIFY changed)
    Q_PROPERTY(double demoDurationMs READ demoDurationMs CONSTANT)
    Q_PROPERTY(bool demoPlaying READ demoPlaying NOTIFY changed)
    Q_PROPERTY(bool demoCueActive READ demoCueActive NOTIFY changed)
    Q_PROPERTY(QStringList demoTeamNames READ demoTeamNames CONSTANT)

public:
    static constexpr int tickMs = 80;
    static constexpr std::int64_t demoDurationMicros = 20'000'000;
    static constexpr int steps = 6;

    explicit KvoBrimloGuideState(QObject* parent = nullptr);
    ~KvoBrimloGuideState() override;

    KvoUiClock* clock() const { return m_clock; }
    void setClock(KvoUiClock* clock);
    bool english() const { return m_english; }
    void setEnglish(bool english);

    int stepIndex() const { return m_stepIndex; }
    int stepCount() const { return steps; }
    QString stepText() const;
    QString counterText() const;
    QString nextLabel() const;
    bool cardAtTop() const { return m_stepIndex > 0; }
    QString demoTeamName() const { return m_demoTeamName; }
    QVariant demoTeam() const;
    double demoPositionMs() const { return static_cast<double>(m_demoPosition) / 1000.0; }
    double demoDurationMs() const { return static_cast<double>(demoDurationMicros) / 1000.0; }
    bool demoPlaying() const { return m_demoPlaying; }
    bool demoCueActive() const { return m_demoCueActive; }
    QStringList demoTeamNames() const;
    std::int64_t demoPositionMicros() const { return m_demoPosition; }
    bool loopRunning() const;

    // The play button: held (a sound check) or tapped (the performance).
    Q_INVOKABLE void startLoop(bool soundCheck);
    Q_INVOKABLE void endCue();
    Q_INVOKABLE void pause();
    Q_INVOKABLE void resetDemoPlayback();
    Q_INVOKABLE void restartGuide();
    // "Weiter"/"Fertig": the next step, or on the last one closeRequested().
    Q_INVOKABLE void advance();
    // To that step, clamped to 0..5; never closes.
    Q_INVOKABLE void advanceTo(int step);
    // A name chosen in the demo team sheet.
    Q_INVOKABLE void chooseTeam(const QString& name);
    // The page closes: the demo clock stops.
    Q_INVOKABLE void stop();

Q_SIGNALS:
    void clockChanged();
    void changed();
    void closeRequested();

private:
    void cancelLoop();
    void tick();

    QPointer<KvoUiClock> m_clock;
    std::unique_ptr<KvoClock> m_ownClock;
    std::unique_ptr<KvoTimer> m_loopTimer;
    bool m_english = false;
    QString m_demoTeamName = QStringLiteral("Blizzard");
    std::int64_t m_demoPosition = 0;
    bool m_demoPlaying = false;
    bool m_demoCueActive = false;
    int m_stepIndex = 0;
};
