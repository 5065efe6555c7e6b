/*
 * Carries QML values into the typed stage rules and returns the results as maps keyed by name, and
 * drives the stepper and the switch of the open menu. The rules object only converts and
 * delegates. The stepper and switch hold their state in an optional value object: the stepper
 * builds it once its properties are set, the switch at its first input or set. A new input from
 * outside updates that state without calling back, while a user's change emits valueChanged first
 * and then runs the callback.
 */
#include "kvo_competition_rules_qml.h"

#include "kvo_brimlo_guide_layout.h"
#include "kvo_competition_player_rules.h"
#include "kvo_competition_timeline_values.h"
#include "main/kvo_main_deck_rules.h"

#include <QVariantMap>

namespace {

const QString kId = QStringLiteral("id");

// QML's undefined arrives as an invalid QVariant and its null as a valid one holding nullptr, so
// both tests are needed to treat the two as "not given".
bool isSet(const QVariant& value) {
    return value.isValid() && !value.isNull();
}

QString layoutName(KvoCompetitionLayout layout) {
    // Without a default case a compiler can warn when a new enumerator has no name here; the
    // return below the switch serves only values outside the enum.
    switch (layout) {
    case KvoCompetitionLayout::portrait:
        return QStringLiteral("portrait");
    case KvoCompetitionLayout::landscape:
        return QStringLiteral("landscape");
    case KvoCompetitionLayout::shortLandscape:
        return QStringLiteral("shortLandscape");
    }
    return {};
}

void callWith(const QJSValue& callback, const QJSValue& argument) {
    if (callback.isCallable()) {
        // The copy keeps the function referenced during the call, even if the callback assigns a
        // new changedCallback and so replaces the member this reference points to. The call's
        // result is dropped.
        QJSValue(callback).call({argument});
    }
}

} // namespace

QVariantMap KvoCompetitionRules::getters(const QVariant& team, double positionMs, bool playing,
                                         bool otherPlaying, bool locked, bool trackReady,
                                         const QVariant& activeExtraTrackId) const {
    KvoCompetitionPlayerInputs in;
    // Without a team map the team fields keep their defaults, so hasTrack, hasExtraTracks, canPlay
    // and canReset come out false whatever the other arguments are.
    if (const auto map = kvoTeamViewMapOf(team)) {
        in.hasTeam = true;
        in.track = map->value(QStringLiteral("track")).toString();
        in.extraTrackCount = map->value(QStringLiteral("extraTracks")).toList().size();
    }
    in.position = kvoStageMicrosFromMs(positionMs);
    in.playing = playing;
    in.otherPlaying = otherPlaying;
    in.locked = locked;
    in.trackReady = trackReady;
    // The optional must stay empty for null or undefined: a value in it means an extra track is
    // active, which turns mainPlaying off.
    if (isSet(activeExtraTrackId)) {
        in.activeExtraTrackId = activeExtraTrackId.toString();
    }
    // Serves two keys: pause is offered exactly while the main track plays, so an extra track
    // leaves pauseEnabled false.
    const bool mainPlaying = kvoCompetitionMainPlaying(in);
    return {
        {QStringLiteral("hasTrack"), kvoCompetitionHasTrack(in)},
        {QStringLiteral("hasExtraTracks"), kvoCompetitionHasExtraTracks(in)},
        {QStringLiteral("canPlay"), kvoCompetitionCanPlay(in)},
        {QStringLiteral("mainPlayEnabled"), kvoCompetitionMainPlayEnabled(in)},
        {QStringLiteral("canReset"), kvoCompetitionCanReset(in)},
        {QStringLiteral("mainPlaying"), mainPlaying},
        {QStringLiteral("pauseEnabled"), mainPlaying},
        {QStringLiteral("programSelectEnabled"), kvoCompetitionProgramSelectEnabled(in)},
    };
}

QVariantMap KvoCompetitionRules::layout(double width, double height, double bottomPadding) const {
    // The viewport is built from the size alone and bottomPadding travels as its own argument;
    // sheetFrame instead passes it as the viewport's bottom inset.
    const KvoCompetitionViewMetrics m =
        kvoCompetitionViewMetrics(KvoViewport::fromSize(width, height), bottomPadding);
    return {
        {QStringLiteral("layout"), layoutName(m.layout)},
        {QStringLiteral("topInset"), m.topInset},
        {QStringLiteral("horizontalInset"), m.horizontalInset},
        {QStringLiteral("bottomInset"), m.bottomInset},
        {QStringLiteral("panelPadding"), m.panelPadding},
        {QStringLiteral("panelRadius"), m.panelRadius},
        {QStringLiteral("leftFlex"), m.leftFlex},
        {QStringLiteral("columnGap"), m.columnGap},
        {QStringLiteral("rightFlex"), m.rightFlex},
        {QStringLiteral("rightMaxWidth"), m.rightMaxWidth},
        {QStringLiteral("extraTracksMaxWidth"), m.extraTracksMaxWidth},
        {QStringLiteral("playGap"), m.playGap},
        {QStringLiteral("timelineGap"), m.timelineGap},
    };
}

QString KvoCompetitionRules::teamSelectText(const QVariant& team, bool english) const {
    const auto map = kvoTeamViewMapOf(team);
    return kvoCompetitionTeamSelectText(
        map.has_value(), map ? map->value(QStringLiteral("name")).toString() : QString(), english);
}

double KvoCompetitionRules::teamSelectFontSize(const QString& text, int maxLines) const {
    return kvoCompetitionTeamSelectFontSize(text, maxLines);
}

int KvoCompetitionRules::shownProgramIndex(const QVariantList& programs,
                                           const QVariant& activeProgramId) const {
    QList<QString> ids;
    ids.reserve(programs.size());
    for (const QVariant& program : programs) {
        // An entry without an id is added as an empty string, not skipped, so positions in ids
        // match those in programs and the returned index fits the caller's list.
        ids.append(program.toMap().value(kId).toString());
    }
    return static_cast<int>(kvoCompetitionShownProgramIndex(
        ids, isSet(activeProgramId) ? activeProgramId.toString() : QString()));
}

QVariantMap KvoCompetitionRules::menuLayout(double width, double height) const {
    const KvoCompetitionMenuLayout layout = kvoCompetitionMenuLayout(KvoViewport::fromSize(width, height));
    return {{QStringLiteral("compact"), layout.compact},
            {QStringLiteral("heightFactor"), layout.heightFactor}};
}

QVariantMap KvoCompetitionRules::sheetFrame(double width, double height, double bottomPadding,
                                            const QVariant& heightFactor) const {
    KvoInsets padding;
    padding.bottom = bottomPadding;
    const KvoCompetitionSheetFrame frame = kvoCompetitionSheetFrame(
        KvoViewport::fromSize(width, height, padding),
        isSet(heightFactor) ? std::optional<double>(heightFactor.toDouble()) : std::nullopt);
    return {{QStringLiteral("x"), frame.x},
            {QStringLiteral("y"), frame.y},
            {QStringLiteral("width"), frame.width},
            {QStringLiteral("height"), frame.height}};
}

double KvoCompetitionRules::guideCardWidth(double pageWidth, double pageHeight) const {
    return kvoBrimloGuideCardWidth(pageWidth, pageHeight);
}

QVariantMap KvoCompetitionRules::guideCardFrame(double pageWidth, double pageHeight, double cardHeight,
                                                bool atTop, bool shortLandscapeStage,
                                                const QRectF& closeButton) const {
    KvoBrimloGuideCardInputs in;
    in.pageWidth = pageWidth;
    in.pageHeight = pageHeight;
    in.cardHeight = cardHeight;
    in.atTop = atTop;
    in.shortLandscapeStage = shortLandscapeStage;
    in.closeButton = closeButton;
    const KvoBrimloGuideCardFrame frame = kvoBrimloGuideCardFrame(in);
    // The height is left out because the caller supplied it as cardHeight.
    return {{QStringLiteral("x"), frame.x},
            {QStringLiteral("y"), frame.y},
            {QStringLiteral("width"), frame.width}};
}

void KvoCompetitionStepper::setInput(int input) {
    // Read before m_input changes, because value() falls back to normalizing m_input until the
    // value object exists. Taken later, it would already show the new input and valueChanged could
    // be missed.
    const int before = value();
    m_input = input;
    if (m_value) {
        m_value->syncInput(input);
    }
    Q_EMIT inputChanged();
    if (value() != before) {
        Q_EMIT valueChanged();
    }
}

void KvoCompetitionStepper::setMin(int min) {
    m_range.min = min;
    Q_EMIT rangeChanged();
}

void KvoCompetitionStepper::setMax(int max) {
    m_range.max = max;
    Q_EMIT rangeChanged();
}

void KvoCompetitionStepper::setStep(int step) {
    m_range.step = step;
    Q_EMIT rangeChanged();
}

void KvoCompetitionStepper::setChangedCallback(const QJSValue& callback) {
    m_callback = callback;
    Q_EMIT callbackChanged();
}

void KvoCompetitionStepper::componentComplete() {
    // QML guarantees no order for setting input, min, max and step. Building the value here, after
    // they are assigned, keeps the input from being fitted to a half-set range such as the initial
    // 0 to 0.
    m_value.emplace(m_range, m_input);
    // Also the notifier of canDecrease and canIncrease, which are false until the value object
    // exists.
    Q_EMIT valueChanged();
}

void KvoCompetitionStepper::report(std::optional<int> changed) {
    // No number means the step or request changed nothing, so neither the signal nor the callback
    // runs.
    if (!changed) {
        return;
    }
    // Emitted before the callback, so bindings on value, canDecrease and canIncrease are refreshed
    // by the time outside code runs.
    Q_EMIT valueChanged();
    callWith(m_callback, QJSValue(*changed));
}

void KvoCompetitionStepper::decrease() {
    // Before componentComplete there is no value object, and decrease, increase and request are
    // ignored.
    if (m_value) {
        report(m_value->decrease());
    }
}

void KvoCompetitionStepper::increase() {
    if (m_value) {
        report(m_value->increase());
    }
}

void KvoCompetitionStepper::request(int value) {
    if (m_value) {
        report(m_value->request(value));
    }
}

void KvoCompetitionSwitch::setInput(bool input) {
    // As in the stepper, the old value must be read first: with no value object yet, value() is
    // m_input itself.
    const bool before = value();
    m_input = input;
    if (!m_value) {
        m_value.emplace(input);
    } else {
        m_value->syncInput(input);
    }
    Q_EMIT inputChanged();
    if (value() != before) {
        Q_EMIT valueChanged();
    }
}

void KvoCompetitionSwitch::setChangedCallback(const QJSValue& callback) {
    m_callback = callback;
    Q_EMIT callbackChanged();
}

void KvoCompetitionSwitch::set(bool value) {
    // A switch whose input was never assigned can still be set; it then starts from m_input, false
    // by default.
    if (!m_value) {
        m_value.emplace(m_input);
    }
    const bool before = m_value->value();
    m_value->set(value);
    if (before != value) {
        Q_EMIT valueChanged();
    }
    // Runs even when nothing changed: set(true) on a switch that is already on emits no
    // valueChanged but still reports true.
    callWith(m_callback, QJSValue(value));
}
