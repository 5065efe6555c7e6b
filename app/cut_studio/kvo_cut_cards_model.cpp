/*
 * Keeps the model's rows in step with the rows computed from the team map and the flags. Both
 * setters store their input and call update, which computes the full target list and then resets
 * the model for another team or turns the difference into remove, move and insert steps followed
 * by in-place changes. A long insert at the end is shortened, and a queued call runs update again
 * for the rest.
 */
#include "kvo_cut_cards_model.h"

#include "kvo_cuts_panel_rules_qml.h"
#include "model/kvo_team.h"

#include <algorithm>
#include <optional>

namespace {

// A missing number becomes an invalid QVariant, so a view can tell it from a real number. seekMs
// goes out as a double, the number type of QML.
QVariantMap cardMap(const KvoCutCardRow& row) {
    const KvoCutCardInputs& card = row.inputs;
    return {
        {QStringLiteral("title"), card.title},
        {QStringLiteral("startText"), card.startText},
        {QStringLiteral("endText"), card.endText},
        {QStringLiteral("number"), card.number ? QVariant(*card.number) : QVariant()},
        {QStringLiteral("dimmed"), card.dimmed},
        {QStringLiteral("pauseEnabled"), card.pauseEnabled},
        {QStringLiteral("playEnabled"), card.playEnabled},
        {QStringLiteral("locateMode"), card.locateMode},
        {QStringLiteral("locateEnabled"), card.locateEnabled},
        {QStringLiteral("deleteEnabled"), card.deleteEnabled},
        {QStringLiteral("showDragHandle"), card.showDragHandle},
        {QStringLiteral("seekMs"), static_cast<double>(row.seekMs)},
        {QStringLiteral("displayName"), row.displayName},
    };
}

} // namespace

// There is no equality check: assigning the same map runs update again, which then finds no
// differing rows, and teamChanged is still emitted.
void KvoCutCardsModel::setTeam(const QVariant& team) {
    m_team = team;
    update();
    Q_EMIT teamChanged();
}

void KvoCutCardsModel::setFlag(bool KvoCutsPanelFlags::*flag, bool on) {
    if (on != m_flags.*flag) {
        m_flags.*flag = on;
        update();
        Q_EMIT flagsChanged();
    }
}

void KvoCutCardsModel::update() {
    const std::optional<KvoTeam> team = kvoCutsPanelTeamOf(m_team);
    std::vector<KvoCutCardRow> rows = kvoCutCardRows(team ? &*team : nullptr, m_flags);
    const int before = count();
    const QString teamId = team ? team->id() : QString();
    if (teamId != m_teamId) {
        // Another team: its cards start afresh.
        beginResetModel();
        m_teamId = teamId;
        m_rows = std::move(rows);
        endResetModel();
        if (count() != before) {
            Q_EMIT countChanged();
        }
        return;
    }
    for (const KvoCutCardRowStep& step : kvoCutCardRowSteps(m_rows, rows)) {
        // Taken anew for each step, since erase and insert invalidate iterators. A step's
        // positions refer to the list as the earlier steps left it.
        const auto at = m_rows.begin() + step.first;
        switch (step.kind) {
        case KvoCutCardRowStep::Kind::remove:
            beginRemoveRows(QModelIndex(), step.first, step.first + step.count - 1);
            m_rows.erase(at, at + step.count);
            endRemoveRows();
            break;
        case KvoCutCardRowStep::Kind::move:
            beginMoveRows(QModelIndex(), step.first, step.first, QModelIndex(), step.to);
            // The rotation lifts one row to an earlier place, so step.to must lie before
            // step.first: with first 3 and to 1, A B C D becomes A D B C.
            std::rotate(m_rows.begin() + step.to, at, at + 1);
            endMoveRows();
            break;
        case KvoCutCardRowStep::Kind::insert: {
            int count = step.count;
            // Many new cards behind all the others come in pieces, one piece per turn of the event
            // loop: every card shown so far keeps the index of its cut, only the last ones are
            // missing for a moment.
            if (step.first == this->count() && count > insertPiece) {
                count = insertPiece;
                // The target is cut too, so that both lists have the same length in the pass
                // below. With 10 kept rows and a step of 100 new ones, 48 go in now and the target
                // ends at 58 rows.
                rows.resize(static_cast<std::size_t>(step.first + count));
                scheduleCatchUp();
            }
            const auto from = rows.begin() + step.first;
            beginInsertRows(QModelIndex(), step.first, step.first + count - 1);
            // Copied, not moved: the pass below still compares these target rows.
            m_rows.insert(at, from, from + count);
            endInsertRows();
            break;
        }
        }
    }
    // Now row for row: the rows inserted above compare equal, every other row that differs changes
    // in place, in stretches.
    const int total = count();
    int row = 0;
    while (row < total) {
        if (m_rows[row] == rows[row]) {
            ++row;
            continue;
        }
        const int first = row;
        while (row < total && !(m_rows[row] == rows[row])) {
            m_rows[row] = std::move(rows[row]);
            ++row;
        }
        // One signal per stretch: if rows 2, 3 and 5 differ, views hear of 2 to 3 and then of 5.
        Q_EMIT dataChanged(index(first), index(row - 1), {cardRole});
    }
    if (total != before) {
        Q_EMIT countChanged();
    }
}

void KvoCutCardsModel::scheduleCatchUp() {
    if (m_catchUpQueued) {
        return;
    }
    m_catchUpQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before update, which may have to queue the next piece itself.
            m_catchUpQueued = false;
            update();
        },
        Qt::QueuedConnection);
}

int KvoCutCardsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant KvoCutCardsModel::data(const QModelIndex& index, int role) const {
    if (role != cardRole || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    return cardMap(m_rows[static_cast<std::size_t>(index.row())]);
}

QHash<int, QByteArray> KvoCutCardsModel::roleNames() const {
    return {{cardRole, QByteArrayLiteral("card")}};
}

QVariantMap KvoCutCardsModel::card(int row) const {
    if (row < 0 || row >= count()) {
        return {};
    }
    return cardMap(m_rows[static_cast<std::size_t>(row)]);
}
