#pragma once

#include "kvo_competition_timeline_values.h"

#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// Paints the stage's progress bar: an 18 px pill track inset by glowMargin on every side (room for
// the glows), its fill, gloss line and the red pulse of the last ten seconds. Times are milliseconds;
// pulse is the warning pulse's value u (0..1 every 650 ms). The labels under it are the view's, from
// elapsedText and remainingText.
class KvoCompetitionTimelinePainter : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(CompetitionTimelinePainter)
    Q_PROPERTY(double positionMs READ positionMs WRITE setPositionMs NOTIFY valuesChanged)
    Q_PROPERTY(double durationMs READ durationMs WRITE setDurationMs NOTIFY valuesChanged)
    Q_PROPERTY(double pulse READ pulse WRITE setPulse NOTIFY valuesChanged)
    Q_PROPERTY(double glowMargin READ glowMargin WRITE setGlowMargin NOTIFY glowMarginChanged)
    Q_PROPERTY(double progress READ progress NOTIFY valuesChanged)
    Q_PROPERTY(bool warning READ warning NOTIFY valuesChanged)
    Q_PROPERTY(double intensity READ intensity NOTIFY valuesChanged)
    Q_PROPERTY(double strength READ strength NOTIFY valuesChanged)
    Q_PROPERTY(QString elapsedText READ elapsedText NOTIFY valuesChanged)
    Q_PROPERTY(QString remainingText READ remainingText NOTIFY valuesChanged)

public:
    static constexpr double trackHeight = 18;

    explicit KvoCompetitionTimelinePainter(QQuickItem* parent = nullptr);

    double positionMs() const { return m_positionMs; }
    void setPositionMs(double ms);
    double durationMs() const { return m_durationMs; }
    void setDurationMs(double ms);
    double pulse() const { return m_pulse; }
    void setPulse(double u);
    double glowMargin() const { return m_glowMargin; }
    void setGlowMargin(double margin);

    double progress() const { return m_values.progress; }
    bool warning() const { return m_values.warning; }
    double intensity() const { return m_values.intensity; }
    double strength() const { return m_values.strength; }
    QString elapsedText() const { return m_values.elapsedText; }
    QString remainingText() const { return m_values.remainingText; }

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void valuesChanged();
    void glowMarginChanged();

private:
    void recompute();

    double m_positionMs = 0;
    double m_durationMs = 0;
    double m_pulse = 0;
    double m_glowMargin = 24;
    KvoCompetitionTimelineValues m_values;
};
