#pragma once

#include "kvo_competition_play_button_rules.h"

#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// Paints the stage's round play button centred in the item: glow, turning light ring, drop shadow,
// the disc and its play icon, in the look of the three inputs. The item is larger than the button
// so the glow has room; lightPhase is the light loop's value (0..1 every 8 s).
class KvoCompetitionPlayButtonPainter : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(CompetitionPlayButtonPainter)
    Q_PROPERTY(double diameter READ diameter WRITE setDiameter NOTIFY inputsChanged)
    Q_PROPERTY(bool canPlay READ canPlay WRITE setCanPlay NOTIFY inputsChanged)
    Q_PROPERTY(bool mainPlaying READ mainPlaying WRITE setMainPlaying NOTIFY inputsChanged)
    Q_PROPERTY(bool cueActive READ cueActive WRITE setCueActive NOTIFY inputsChanged)
    Q_PROPERTY(double lightPhase READ lightPhase WRITE setLightPhase NOTIFY lightPhaseChanged)
    // The button drawn smaller around the same centre (0.98 while the main track plays). Painted
    // here rather than as the item's scale, which the software renderer draws primitive by
    // primitive under the button's opacity.
    Q_PROPERTY(double buttonScale READ buttonScale WRITE setButtonScale NOTIFY inputsChanged)
    // "ready", "cue", "mainPlaying" or "notReady".
    Q_PROPERTY(QString look READ lookName NOTIFY inputsChanged)

public:
    explicit KvoCompetitionPlayButtonPainter(QQuickItem* parent = nullptr);

    double diameter() const { return m_diameter; }
    void setDiameter(double diameter);
    bool canPlay() const { return m_canPlay; }
    void setCanPlay(bool canPlay);
    bool mainPlaying() const { return m_mainPlaying; }
    void setMainPlaying(bool playing);
    bool cueActive() const { return m_cueActive; }
    void setCueActive(bool active);
    double lightPhase() const { return m_lightPhase; }
    void setLightPhase(double phase);
    double buttonScale() const { return m_buttonScale; }
    void setButtonScale(double scale);
    KvoCompetitionPlayLook look() const {
        return kvoCompetitionPlayLook(m_canPlay, m_mainPlaying, m_cueActive);
    }
    QString lookName() const;

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void inputsChanged();
    void lightPhaseChanged();

private:
    void setInput(bool& field, bool value);

    double m_diameter = 200;
    bool m_canPlay = false;
    bool m_mainPlaying = false;
    bool m_cueActive = false;
    double m_lightPhase = 0;
    double m_buttonScale = 1;
};
