#pragma once

#include "kvo_competition_menu_rules.h"

#include <QJSValue>
#include <QObject>
#include <QQmlParserStatus>
#include <QRectF>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The stage view's and its sheets' rules for the views. Teams cross as the maps of kvoTeamViewMap
// (null for no team), programs as maps with id and name, times as milliseconds. Stateless.
class KvoCompetitionRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // hasTrack, hasExtraTracks, canPlay, mainPlayEnabled, canReset, mainPlaying, pauseEnabled,
    // programSelectEnabled.
    Q_INVOKABLE QVariantMap getters(const QVariant& team, double positionMs, bool playing, bool otherPlaying,
                                    bool locked, bool trackReady, const QVariant& activeExtraTrackId) const;
    // layout ("portrait", "landscape", "shortLandscape") and the sizes of kvoCompetitionViewMetrics.
    Q_INVOKABLE QVariantMap layout(double width, double height, double bottomPadding) const;
    Q_INVOKABLE QString teamSelectText(const QVariant& team, bool english) const;
    Q_INVOKABLE double teamSelectFontSize(const QString& text, int maxLines) const;
    Q_INVOKABLE int shownProgramIndex(const QVariantList& programs, const QVariant& activeProgramId) const;

    // compact, heightFactor.
    Q_INVOKABLE QVariantMap menuLayout(double width, double height) const;
    // x, y, width, height of a sheet's frame; heightFactor null for the default.
    Q_INVOKABLE QVariantMap sheetFrame(double width, double height, double bottomPadding,
                                       const QVariant& heightFactor) const;
    // The quick guide's card (kvo_brimlo_guide_layout.h): its width, and its x, y (and width).
    Q_INVOKABLE double guideCardWidth(double pageWidth, double pageHeight) const;
    Q_INVOKABLE QVariantMap guideCardFrame(double pageWidth, double pageHeight, double cardHeight, bool atTop,
                                           bool shortLandscapeStage, const QRectF& closeButton) const;
    Q_INVOKABLE double sheetHeaderSize(bool compact) const { return kvoCompetitionSheetHeaderSize(compact); }
    Q_INVOKABLE double sheetPadding() const { return kvoCompetitionSheetPadding; }
    Q_INVOKABLE int teamSheetColumns(double availableWidth, bool landscape) const {
        return kvoCompetitionTeamSheetColumns(availableWidth, landscape);
    }
    Q_INVOKABLE double teamSheetGap(bool landscape) const { return kvoCompetitionTeamSheetGap(landscape); }
    Q_INVOKABLE double teamCardWidth(double availableWidth, int columns, double gap) const {
        return kvoCompetitionTeamCardWidth(availableWidth, columns, gap);
    }
    Q_INVOKABLE QString teamCardName(const QString& name, bool english) const {
        return kvoCompetitionTeamCardName(name, english);
    }
    Q_INVOKABLE double teamCardFontSize(const QString& shownName, bool grid) const {
        return kvoCompetitionTeamCardFontSize(shownName, grid);
    }
    Q_INVOKABLE double teamCardMinHeight(bool grid) const { return kvoCompetitionTeamCardMinHeight(grid); }
};

// One stepper of the open menu: shows `value`, reports a change through its callback (a function
// taking the new int; null reports nothing). `input` is what the menu was built with.
class KvoCompetitionStepper : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(int input READ input WRITE setInput NOTIFY inputChanged)
    Q_PROPERTY(int min READ min WRITE setMin NOTIFY rangeChanged)
    Q_PROPERTY(int max READ max WRITE setMax NOTIFY rangeChanged)
    Q_PROPERTY(int step READ step WRITE setStep NOTIFY rangeChanged)
    Q_PROPERTY(QJSValue changedCallback READ changedCallback WRITE setChangedCallback NOTIFY callbackChanged)
    Q_PROPERTY(int value READ value NOTIFY valueChanged)
    Q_PROPERTY(bool canDecrease READ canDecrease NOTIFY valueChanged)
    Q_PROPERTY(bool canIncrease READ canIncrease NOTIFY valueChanged)

public:
    using QObject::QObject;

    int input() const { return m_input; }
    void setInput(int input);
    int min() const { return m_range.min; }
    void setMin(int min);
    int max() const { return m_range.max; }
    void setMax(int max);
    int step() const { return m_range.step; }
    void setStep(int step);
    QJSValue changedCallback() const { return m_callback; }
    void setChangedCallback(const QJSValue& callback);

    int value() const {
        return m_value ? m_value->value() : kvoCompetitionStepperNormalize(m_input, m_range);
    }
    bool canDecrease() const { return m_value && m_value->canDecrease(); }
    bool canIncrease() const { return m_value && m_value->canIncrease(); }

    Q_INVOKABLE void decrease();
    Q_INVOKABLE void increase();
    Q_INVOKABLE void request(int value);

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void inputChanged();
    void rangeChanged();
    void callbackChanged();
    void valueChanged();

private:
    void report(std::optional<int> changed);

    KvoCompetitionStepperRange m_range{0, 0, 1};
    int m_input = 0;
    std::optional<KvoCompetitionStepperValue> m_value;
    QJSValue m_callback;
};

// One switch of the open menu: shows `value`, reports every toggle through its callback.
class KvoCompetitionSwitch : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool input READ input WRITE setInput NOTIFY inputChanged)
    Q_PROPERTY(QJSValue changedCallback READ changedCallback WRITE setChangedCallback NOTIFY callbackChanged)
    Q_PROPERTY(bool value READ value NOTIFY valueChanged)

public:
    using QObject::QObject;

    bool input() const { return m_input; }
    void setInput(bool input);
    QJSValue changedCallback() const { return m_callback; }
    void setChangedCallback(const QJSValue& callback);
    bool value() const { return m_value ? m_value->value() : m_input; }

    Q_INVOKABLE void set(bool value);
    Q_INVOKABLE void toggle() { set(!value()); }

Q_SIGNALS:
    void inputChanged();
    void callbackChanged();
    void valueChanged();

private:
    bool m_input = false;
    std::optional<KvoCompetitionSwitchValue> m_value;
    QJSValue m_callback;
};
