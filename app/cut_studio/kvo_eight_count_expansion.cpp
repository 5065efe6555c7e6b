/*
 * Holds the expanded state apart from the anchor count: start() picks the first state,
 * setAnchorCount() reopens the form when the anchors are cleared, and collapse() and expand()
 * answer the user through setExpanded().
 */
#include "kvo_eight_count_expansion.h"

#include <algorithm>

KvoEightCountExpansion::KvoEightCountExpansion(QObject* parent) : QObject(parent) {}

void KvoEightCountExpansion::start(int anchorCount) {
    m_started = true;
    m_anchorCount = std::max(anchorCount, 0);
    setExpanded(m_anchorCount < 2);
    Q_EMIT expandedChanged();
}

void KvoEightCountExpansion::setAnchorCount(int count) {
    count = std::max(count, 0);
    if (count == m_anchorCount) {
        return;
    }
    // True only on the step from some anchors to none: 3 to 0 reopens the form, 0 to 2 leaves it
    // as it is.
    const bool cleared = m_anchorCount > 0 && count == 0;
    m_anchorCount = count;
    Q_EMIT anchorCountChanged();
    if (m_started && cleared) {
        setExpanded(true);
    }
    // The summary depends on the count too.
    Q_EMIT expandedChanged();
}

void KvoEightCountExpansion::collapse() {
    if (m_anchorCount >= 2) {
        setExpanded(false);
    }
}

void KvoEightCountExpansion::expand() {
    setExpanded(true);
}

void KvoEightCountExpansion::setExpanded(bool expanded) {
    if (expanded != m_expanded) {
        m_expanded = expanded;
        Q_EMIT expandedChanged();
    }
}
