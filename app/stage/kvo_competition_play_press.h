#pragma once

#include "widgets/kvo_ui_clock.h"

#include <QJSValue>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class KvoClock;
class KvoTimer;

// The two gestures of the stage's play button: a press held 420 ms starts a cue (sound check) that
// ends when the finger lifts or the press is cancelled; a shorter press is a tap that plays. Any
// release while a cue runs ends the cue instead of playing. The callbacks are functions or null;
// a hold reads the cue-start callback that is current when it fires.
//
// A cue that this button started always gets its end: when the press is cancelled (the finger slid
// beyond the tap slop, or another gesture took the pointer) and also when the button is destroyed
// during the hold (a layout switch replaces the view), the cue is ended once, after the current
// event. On the host's stage the end goes to the stage model in C++ rather than to the cue-end
// callback: a remote command may take the whole stage view away during the hold, and a script
// function of that view can no longer run once it has gone.
class KvoCompetitionPlayPress : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Without a clock the real one is used.
    Q_PROPERTY(KvoUiClock* clock READ clock WRITE setClock NOTIFY clockChanged)
    Q_PROPERTY(QJSValue playCallback READ playCallback WRITE setPlayCallback NOTIFY callbacksChanged)
    Q_PROPERTY(
        QJSValue cueStartCallback READ cueStartCallback WRITE setCueStartCallback NOTIFY callbacksChanged)
    Q_PROPERTY(QJSValue cueEndCallback READ cueEndCallback WRITE setCueEndCallback NOTIFY callbacksChanged)
    // Where every cue end goes when set (instead of the cue-end callback): an object that outlives
    // the view and has an invokable endCue() (the host's or the remote's stage model).
    Q_PROPERTY(QObject* stage READ stage WRITE setStage NOTIFY stageChanged)
    Q_PROPERTY(bool cueActive READ cueActive WRITE setCueActive NOTIFY cueActiveChanged)
    // Play or cue start is offered, or a cue runs (its release ends it). A disabled button ignores
    // pointers.
    Q_PROPERTY(bool enabled READ enabled NOTIFY enabledChanged)
    Q_PROPERTY(bool pressed READ pressed NOTIFY pressedChanged)
    Q_PROPERTY(bool holdTriggered READ holdTriggered NOTIFY holdTriggeredChanged)

public:
    static constexpr int holdMs = 420;
    // How far a finger may slide from where it went down before the press is no tap any more.
    static constexpr double tapSlop = 18.0;

    explicit KvoCompetitionPlayPress(QObject* parent = nullptr);
    ~KvoCompetitionPlayPress() override;

    KvoUiClock* clock() const { return m_clock; }
    void setClock(KvoUiClock* clock);
    QJSValue playCallback() const { return m_play; }
    void setPlayCallback(const QJSValue& callback);
    QJSValue cueStartCallback() const { return m_cueStart; }
    void setCueStartCallback(const QJSValue& callback);
    QJSValue cueEndCallback() const { return m_cueEnd; }
    void setCueEndCallback(const QJSValue& callback);
    QObject* stage() const { return m_stage; }
    void setStage(QObject* stage);
    bool cueActive() const { return m_cueActive; }
    void setCueActive(bool active);

    bool enabled() const;
    bool pressed() const { return m_downAt.has_value(); }
    bool holdTriggered() const { return m_holdTriggered; }
    bool holdPending() const;

    // A pointer went down at a local position; ignored while not enabled.
    Q_INVOKABLE void press(double x, double y);
    // The pointer of the press moved; beyond the tap slop the press is cancelled.
    Q_INVOKABLE void move(double x, double y);
    // The pointer of the press lifted.
    Q_INVOKABLE void release();
    // The press was taken away (another gesture won, the pointer was ungrabbed).
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void clockChanged();
    void callbacksChanged();
    void stageChanged();
    void cueActiveChanged();
    void enabledChanged();
    void pressedChanged();
    void holdTriggeredChanged();

private:
    KvoClock& activeClock() const;
    void holdFired();
    void stopHoldTimer();
    void endPress();
    void setHoldTriggered(bool triggered);
    // Ends the cue now: through the stage when one is set, else through the cue-end callback.
    void endCue();
    // Ends the cue after the current event; with onlyWhileAlive, only while the button still
    // exists. The stage is reached as long as it exists itself.
    void endCueLater(bool onlyWhileAlive);
    void updateEnabled(bool before);

    QPointer<KvoUiClock> m_clock;
    QJSValue m_play;
    QJSValue m_cueStart;
    QJSValue m_cueEnd;
    QPointer<QObject> m_stage;
    bool m_cueActive = false;
    bool m_holdTriggered = false;
    std::optional<QPointF> m_downAt;
    std::unique_ptr<KvoTimer> m_holdTimer;
    // The cue ends of cancels, waiting for the end of the current event: the stage or the
    // callback of that moment.
    struct PendingCueEnd {
        QPointer<QObject> stage;
        QJSValue callback;
    };
    QList<PendingCueEnd> m_pendingCueEnds;

    static void runPending(const PendingCueEnd& pending);
    // Runs a pending end after the current event, whether or not the button still exists.
    static void callPendingLater(const PendingCueEnd& pending);
};
