#pragma once

#include "kvo_cut_list_host.h"
#include "model/kvo_segment.h"
#include "model/kvo_team.h"
#include "util/kvo_clock.h"
#include "util/kvo_random.h"

#include <QObject>
#include <QString>

#include <qcorotask.h>

#include <memory>
#include <optional>

class KvoCutDialogs;

// The cut studio's edits of the current team's cut list and extra-track order, and its edit
// (reorder) mode. Time, name and add give the cut a new revision, replace the team (saved with a
// timestamped backup), queue the cut for the paired hosts and publish the teams; delete and the two
// reorders change only the lists. Owned by the page, which forwards its views' calls under these
// names.
class KvoCutList : public QObject {
    Q_OBJECT
public:
    KvoCutList(KvoClock& clock, KvoRandom& random, std::unique_ptr<KvoCutListHost> host,
               QObject* parent = nullptr);
    ~KvoCutList() override;

    // The delete confirmation; without it a delete ends as if the dialog had been dismissed. Not owned.
    void setCutDialogs(KvoCutDialogs* dialogs) { m_cutDialogs = dialogs; }

    // Typed start (isEnd false) or end of the current team's cut at index; a refused time shows a
    // notice, every other refusal is silent.
    void _setCurrentSegmentTime(int index, const QString& text, bool isEnd);
    void _setCurrentSegmentName(int index, const QString& text);
    // Asks first; only in reorder mode.
    QCoro::Task<> _deleteCurrentSegment(int index);
    // _deleteCurrentSegment for the views, which do not wait for it.
    void deleteCurrentSegment(int index);
    void _addCurrentSegment();
    void _reorderCurrentExtraTracks(int from, int to);
    void _reorderCurrentSegments(int from, int to);
    void _toggleSegmentReorderMode();
    // Puts a new team list in place. While a cut plays and the current team's cut list changed,
    // the playing cut is followed to its new index by its sync id, or no cut is active when it
    // is gone. Every local and remote edit of a team's cuts goes through here.
    void _replaceTeamList(KvoTeamList next);

    // The cut list's edit (reorder) mode; page-local, never saved or published.
    bool _segmentReorderMode = false;

private:
    // Marks the host interaction; then the current team, when its cut at index may be edited now
    // (nothing plays that refuses edits).
    std::optional<KvoTeam> _teamForCutEdit(int index);
    // The content edits' common end: the edited cut at index gets a new revision and replaces the
    // current team's cut there; then the upsert (for the team as it was) and the publication.
    void _storeEditedCurrentCut(const KvoTeam& before, int index, const KvoSegment& edited);

    KvoClock& m_clock;
    KvoRandom& m_random;
    std::unique_ptr<KvoCutListHost> m_host;
    KvoCutDialogs* m_cutDialogs = nullptr;
};
