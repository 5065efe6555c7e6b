/*
 * Holds the marked team ids in the order they were marked, without duplicates, and takes the
 * current team list as an argument wherever order or completeness matters.
 */
#include "kvo_coaches_selection.h"

void KvoCoachesSelection::toggleSelectionMode() {
    m_selectionMode = !m_selectionMode;
    if (!m_selectionMode) {
        m_selected.clear();
    }
}

void KvoCoachesSelection::toggleAll(const QStringList& teamIds) {
    // Only the counts are compared, which relies on retain having dropped ids that left the list.
    // With 3 of 3 marked the selection empties; with 2 of 3 all three become marked.
    if (m_selected.size() == teamIds.size()) {
        m_selected.clear();
        return;
    }
    m_selected.clear();
    for (const QString& id : teamIds) {
        if (!m_selected.contains(id)) {
            m_selected.append(id);
        }
    }
}

void KvoCoachesSelection::toggleTeam(const QString& teamId, bool selected) {
    if (selected) {
        if (!m_selected.contains(teamId)) {
            m_selected.append(teamId);
        }
    } else {
        m_selected.removeAll(teamId);
    }
}

void KvoCoachesSelection::retain(const QStringList& teamIds) {
    m_selected.removeIf([&](const QString& id) { return !teamIds.contains(id); });
}

QStringList KvoCoachesSelection::selectedInOrder(const QStringList& teamIds) const {
    QStringList ordered;
    // Walking the team list, not the selection, gives the result its order; marked ids that are
    // not in teamIds are left out.
    for (const QString& id : teamIds) {
        if (m_selected.contains(id) && !ordered.contains(id)) {
            ordered.append(id);
        }
    }
    return ordered;
}

QString KvoCoachesSelection::toggleAllLabel(int teamCount) const {
    return selectedCount() == teamCount ? QStringLiteral("Leeren") : QStringLiteral("Alle");
}

QString KvoCoachesSelection::barText() const {
    if (m_selected.isEmpty()) {
        return QStringLiteral("Teams markieren");
    }
    return QString::number(m_selected.size()) + QStringLiteral(" ausgewählt");
}
