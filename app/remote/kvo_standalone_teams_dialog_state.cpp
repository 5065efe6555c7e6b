/*
 * A list of team maps and a preset of ids become a checkable selection, which is handed over
 * through an outcome object shared with the asker. The selection is built from the preset on its
 * first read and from then on changes only through toggleTeam() and selectAll(). Setters and edits
 * all emit the same changed signal, so the view reads all derived texts and flags again. The first
 * confirm() or dismiss() completes the outcome and then emits finished; later calls do nothing.
 */
#include "kvo_standalone_teams_dialog_state.h"

#include "store/kvo_dialog_outcome.h"

#include <algorithm>

QStringList kvoStandaloneTeamsInitialSelection(const QStringList& listedIds, const QStringList& initial) {
    QStringList ids;
    for (const QString& id : initial) {
        // With a, b, c listed and c, x, a, c given, the result is c, a: x is not listed and the
        // second c is a repeat.
        if (listedIds.contains(id) && !ids.contains(id)) {
            ids.append(id);
        }
    }
    return ids;
}

QString kvoStandaloneTeamsCountText(int chosen, int listed) {
    if (chosen == 0) {
        return QStringLiteral("Noch nichts ausgewählt");
    }
    return QStringLiteral("%1 von %2 ausgewählt").arg(chosen).arg(listed);
}

QString kvoStandaloneTeamsToggleAllLabel(int chosen, int listed) {
    // Compares counts, not ids, so it relies on a choice of listed ids without repeats.
    return chosen == listed ? QStringLiteral("Leeren") : QStringLiteral("Alle");
}

QString kvoStandaloneTeamsDefaultMessage(const QString& hostName) {
    const QString host = hostName.trimmed().isEmpty() ? QStringLiteral("diesem Host") : hostName.trimmed();
    return QStringLiteral("Wähle aus, welche Teams von ") + host +
           QStringLiteral(" inklusive Musik auf diesem Gerät gespeichert werden sollen.");
}

KvoStandaloneTeamsLayout kvoStandaloneTeamsLayout(double screenWidth, double screenHeight) {
    // A square screen counts as portrait. A portrait screen of 390 by 844 gives a width of 351,
    // raised to 360, and a height of 607.68, which lies within its limits.
    const bool landscape = screenWidth > screenHeight;
    const double width = landscape ? std::clamp(screenWidth * 0.54, 360.0, 820.0)
                                   : std::clamp(screenWidth * 0.9, 360.0, 520.0);
    const double height = landscape ? std::clamp(screenHeight * 0.9, 420.0, 900.0)
                                    : std::clamp(screenHeight * 0.72, 460.0, 620.0);
    return KvoStandaloneTeamsLayout{
        .landscape = landscape,
        .size = QSizeF(width, height),
        .columns = landscape ? 2 : 1,
        .rowHeight = landscape ? 58.0 : 82.0,
        .titleSize = landscape ? 26.0 : 24.0,
    };
}

// The outcome is shared so that an asker who took it from outcome() can still read it after this
// object is gone.
KvoStandaloneTeamsDialogState::KvoStandaloneTeamsDialogState(QObject* parent)
    : QObject(parent), m_outcome(std::make_shared<KvoDialogOutcome<QStringList>>()) {}

KvoStandaloneTeamsDialogState::~KvoStandaloneTeamsDialogState() {
    // Runs without a done() check, so also after confirm() or dismiss() has completed the outcome.
    m_outcome->complete(std::nullopt);
}

void KvoStandaloneTeamsDialogState::setTeams(const QVariantList& teams) {
    m_teams = teams;
    Q_EMIT changed();
}

void KvoStandaloneTeamsDialogState::setInitialSelection(const QStringList& ids) {
    // Takes effect only while the choice has not been read yet, because choice() uses this list
    // once.
    m_initialSelection = ids;
    Q_EMIT changed();
}

void KvoStandaloneTeamsDialogState::setHostName(const QString& name) {
    m_hostName = name;
    Q_EMIT changed();
}

void KvoStandaloneTeamsDialogState::setTitle(const QString& title) {
    m_title = title;
    Q_EMIT changed();
}

void KvoStandaloneTeamsDialogState::setMessage(const QString& message) {
    m_message = message;
    Q_EMIT changed();
}

void KvoStandaloneTeamsDialogState::setConfirmLabel(const QString& label) {
    m_confirmLabel = label;
    Q_EMIT changed();
}

QVariantMap KvoStandaloneTeamsDialogState::layout(double screenWidth, double screenHeight) const {
    const KvoStandaloneTeamsLayout layout = kvoStandaloneTeamsLayout(screenWidth, screenHeight);
    return QVariantMap{
        {QStringLiteral("landscape"), layout.landscape},  {QStringLiteral("width"), layout.size.width()},
        {QStringLiteral("height"), layout.size.height()}, {QStringLiteral("columns"), layout.columns},
        {QStringLiteral("rowHeight"), layout.rowHeight},  {QStringLiteral("titleSize"), layout.titleSize}};
}

QString KvoStandaloneTeamsDialogState::titleText() const {
    return m_title.isEmpty() ? QStringLiteral("Teams für Standalone laden") : m_title;
}

QString KvoStandaloneTeamsDialogState::messageText() const {
    return m_message.isEmpty() ? kvoStandaloneTeamsDefaultMessage(m_hostName) : m_message;
}

QString KvoStandaloneTeamsDialogState::confirmText() const {
    return m_confirmLabel.isEmpty() ? QStringLiteral("Auswahl laden") : m_confirmLabel;
}

QStringList KvoStandaloneTeamsDialogState::listedIds() const {
    QStringList ids;
    for (const QVariant& team : m_teams) {
        // A map without an id adds an empty string, so the result stays as long as m_teams.
        ids.append(team.toMap().value(QStringLiteral("id")).toString());
    }
    return ids;
}

QStringList& KvoStandaloneTeamsDialogState::choice() const {
    // Tests whether the choice was made, not whether it is empty: once the user has cleared it,
    // the preset does not come back. The const getters may build it because the member is mutable.
    if (!m_selectedIds) {
        m_selectedIds = kvoStandaloneTeamsInitialSelection(listedIds(), m_initialSelection);
    }
    return *m_selectedIds;
}

QStringList KvoStandaloneTeamsDialogState::selectedIds() const {
    return choice();
}

QString KvoStandaloneTeamsDialogState::countText() const {
    return kvoStandaloneTeamsCountText(static_cast<int>(choice().size()), static_cast<int>(m_teams.size()));
}

QString KvoStandaloneTeamsDialogState::toggleAllLabel() const {
    return kvoStandaloneTeamsToggleAllLabel(static_cast<int>(choice().size()),
                                            static_cast<int>(m_teams.size()));
}

void KvoStandaloneTeamsDialogState::toggleTeam(const QString& teamId, bool selected) {
    QStringList& ids = choice();
    // Keeps each id once in the choice, which the count text and the toggle label depend on.
    if (selected && !ids.contains(teamId)) {
        ids.append(teamId);
    } else if (!selected) {
        ids.removeAll(teamId);
    }
    Q_EMIT changed();
}

void KvoStandaloneTeamsDialogState::selectAll() {
    QStringList& ids = choice();
    if (ids.size() == m_teams.size()) {
        ids.clear();
    } else {
        // Replaces the choice in list order, so the order in which teams were ticked before is
        // lost.
        ids = listedIds();
    }
    Q_EMIT changed();
}

void KvoStandaloneTeamsDialogState::confirm() {
    if (!confirmEnabled() || m_outcome->done()) {
        return;
    }
    // The outcome is filled before finished goes out, so a handler of that signal already gets the
    // ids from outcomeIds().
    m_outcome->complete(choice());
    Q_EMIT finished();
}

void KvoStandaloneTeamsDialogState::dismiss() {
    // Keeps a confirmed choice from being overwritten when the closing view also reports a
    // dismissal.
    if (m_outcome->done()) {
        return;
    }
    m_outcome->complete(std::nullopt);
    Q_EMIT finished();
}

QVariant KvoStandaloneTeamsDialogState::outcomeIds() const {
    // A variant holding nullptr reaches QML as null, while an empty QVariant would arrive as
    // undefined.
    return m_outcome->value() ? QVariant(*m_outcome->value()) : QVariant::fromValue(nullptr);
}
