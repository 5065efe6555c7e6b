#pragma once

#include <QString>
#include <QStringList>

// The Coaches tab's selection of teams for a package: selection mode and the selected ids.
class KvoCoachesSelection {
public:
    bool selectionMode() const { return m_selectionMode; }
    // Flips the mode; leaving it empties the selection.
    void toggleSelectionMode();
    // Every team selected: empties the selection; else selects every team.
    void toggleAll(const QStringList& teamIds);
    void toggleTeam(const QString& teamId, bool selected);
    // A new team list: ids of teams no longer in it leave the selection.
    void retain(const QStringList& teamIds);
    bool isSelected(const QString& teamId) const { return m_selected.contains(teamId); }
    // The selected ids in the order of the team list.
    QStringList selectedInOrder(const QStringList& teamIds) const;
    int selectedCount() const { return static_cast<int>(m_selected.size()); }

    // "Leeren" when every team is selected, else "Alle".
    QString toggleAllLabel(int teamCount) const;
    // n + " ausgewählt", or "Teams markieren" without a selection.
    QString barText() const;
    // "Export" and "Senden" of the selection bar.
    bool barActionsEnabled() const { return !m_selected.isEmpty(); }

private:
    bool m_selectionMode = false;
    QStringList m_selected;
};
