#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "widgets/kvo_ui_clock.h"

// The state of the start-up intro overlay: opening (spinner) -> playing -> finishing (a 450 ms fade
// to black, once) -> the page removes the overlay. The video view reports opened, completed and
// failed; a failure ends the overlay at once without a fade. Nothing is reported once the state is
// gone with its overlay.
class KvoStartupIntroOverlayState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(KvoUiClock* uiClock READ uiClock WRITE setUiClock NOTIFY uiClockChanged)
    Q_PROPERTY(int volume READ volume WRITE setVolume NOTIFY volumeChanged)
    Q_PROPERTY(bool started READ started NOTIFY startedChanged)
    Q_PROPERTY(bool finishing READ finishing NOTIFY finishingChanged)

public:
    static constexpr int fadeMs = 450;

    explicit KvoStartupIntroOverlayState(QObject* parent = nullptr);

    KvoUiClock* uiClock() const { return m_uiClock; }
    void setUiClock(KvoUiClock* clock);
    // The volume the page passes, clamped to 0..100.
    int volume() const { return m_volume; }
    void setVolume(int volume);
    bool started() const { return m_started; }
    bool finishing() const { return m_finishing; }

    Q_INVOKABLE void videoOpened();
    Q_INVOKABLE void videoCompleted();
    Q_INVOKABLE void videoFailed();
    // Starts the fade once; after it, skipped or finished is reported.
    Q_INVOKABLE void finish(bool skipped = false);

Q_SIGNALS:
    void uiClockChanged();
    void volumeChanged();
    void startedChanged();
    void finishingChanged();
    void skipped();
    void finished();

private:
    QPointer<KvoUiClock> m_uiClock;
    int m_volume = 45;
    bool m_started = false;
    bool m_finishing = false;
    bool m_reported = false;
};
