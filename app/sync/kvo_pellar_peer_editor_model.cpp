/*
 * Turns property writes into stored values and change signals, and answers reads by passing the
 * stored values to the rule functions. Most setters go through assign, which stays silent when the
 * value is the same; the address, team and field setters compare for themselves because they
 * update more or signal differently. Derived texts and button states are computed at each read, so
 * nothing derived can go stale except m_teams, which setTeams rebuilds. A new address may also
 * move the field text.
 */
#include "kvo_pellar_peer_editor_model.h"

#include <cmath>
#include <utility>

KvoPellarPeerEditorModel::KvoPellarPeerEditorModel(QObject* parent) : QObject(parent) {}

// Writing an equal value emits nothing, so a binding that writes back what it has just read does
// not start another round of updates.
template <typename T> void KvoPellarPeerEditorModel::assign(T& field, const T& value) {
    if (field == value) {
        return;
    }
    field = value;
    Q_EMIT changed();
}

void KvoPellarPeerEditorModel::setPeerAddress(const QString& address) {
    if (address == m_peerAddress) {
        return;
    }
    // The old address has to be kept, since the rule decides by it whether the field still shows
    // the primary address. The field is moved before changed() goes out, so a listener reading
    // both sees the new pair.
    const QString previous = std::exchange(m_peerAddress, address);
    setFieldText(kvoPellarEditorFieldAfterAddressChange(m_fieldText, previous, address));
    Q_EMIT changed();
}

void KvoPellarPeerEditorModel::setStatus(const QString& status) {
    assign(m_status, status);
}

QVariant KvoPellarPeerEditorModel::lastSyncAt() const {
    // Passed on as a double, the number type of QML; a missing time becomes an invalid QVariant.
    return m_lastSyncAt ? QVariant(static_cast<double>(*m_lastSyncAt)) : QVariant();
}

void KvoPellarPeerEditorModel::setLastSyncAt(const QVariant& at) {
    std::optional<std::int64_t> next;
    if (at.isValid() && !at.isNull()) {
        bool ok = false;
        const double ms = at.toDouble(&ok);
        // Text that is no number, NaN and infinity all leave next empty, so they count as never
        // synced. A fraction is rounded: 1500.6 becomes 1501.
        if (ok && std::isfinite(ms)) {
            next = static_cast<std::int64_t>(std::llround(ms));
        }
    }
    assign(m_lastSyncAt, next);
}

void KvoPellarPeerEditorModel::setTeams(const QVariantList& teams) {
    if (teams == m_teamMaps) {
        return;
    }
    // The maps are kept for the getter and the comparison above, m_teams for the rules; both must
    // change together. An entry without id or name still adds a team with empty text, and so
    // counts for the team button.
    m_teamMaps = teams;
    m_teams.clear();
    for (const QVariant& entry : teams) {
        const QVariantMap map = entry.toMap();
        m_teams.append(KvoPellarEditorTeam{map.value(QStringLiteral("id")).toString(),
                                           map.value(QStringLiteral("name")).toString()});
    }
    Q_EMIT changed();
}

void KvoPellarPeerEditorModel::setSelectedTeamIds(const QStringList& ids) {
    assign(m_selectedTeamIds, ids);
}

void KvoPellarPeerEditorModel::setPeerCount(int count) {
    assign(m_peerCount, count);
}

void KvoPellarPeerEditorModel::setAutoConnectCount(int count) {
    assign(m_autoConnectCount, count);
}

void KvoPellarPeerEditorModel::setPendingDecisionCount(int count) {
    assign(m_pendingDecisionCount, count);
}

void KvoPellarPeerEditorModel::setEnglish(bool english) {
    assign(m_english, english);
}

void KvoPellarPeerEditorModel::setActionsOffered(bool offered) {
    assign(m_actionsOffered, offered);
}

void KvoPellarPeerEditorModel::setFieldText(const QString& text) {
    if (text == m_fieldText) {
        return;
    }
    m_fieldText = text;
    Q_EMIT fieldTextChanged();
}

QStringList KvoPellarPeerEditorModel::selectedNames() const {
    return kvoPellarEditorSelectedTeamNames(m_teams, m_selectedTeamIds);
}

QString KvoPellarPeerEditorModel::teamsText() const {
    return kvoPellarEditorTeamsSummary(selectedNames(), m_english);
}

bool KvoPellarPeerEditorModel::teamsActive() const {
    return !selectedNames().isEmpty();
}

KvoPellarEditorButtons KvoPellarPeerEditorModel::buttons() const {
    return kvoPellarEditorButtons(m_peerAddress, static_cast<int>(m_teams.size()), m_autoConnectCount,
                                  m_actionsOffered);
}

QVariantMap KvoPellarPeerEditorModel::texts() const {
    const KvoPellarEditorTexts t = kvoPellarEditorTexts(m_english);
    return QVariantMap{
        {QStringLiteral("title"), t.title},
        {QStringLiteral("subtitle"), t.subtitle},
        {QStringLiteral("fieldLabel"), t.fieldLabel},
        {QStringLiteral("fieldHint"), t.fieldHint},
        {QStringLiteral("addDevice"), t.addDevice},
        {QStringLiteral("syncNow"), t.syncNow},
        {QStringLiteral("selectTeams"), t.selectTeams},
        {QStringLiteral("disconnectAll"), t.disconnectAll},
        {QStringLiteral("note"), t.note},
        {QStringLiteral("checklistTitle"), t.checklistTitle},
        {QStringLiteral("checklistMessage"), t.checklistMessage},
        {QStringLiteral("checklistConfirm"), t.checklistConfirm},
    };
}
