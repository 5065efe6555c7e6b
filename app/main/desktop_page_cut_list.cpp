// The page's side of the cut list: the host the cut-list operations see, and the forwards of the
// views' and remote commands' calls.
#include "audio/kvo_host_playback.h"
#include "cut_studio/kvo_cut_list.h"
#include "main/desktop_page_state.h"
#include "server/kvo_host_server.h"
#include "store/kvo_team_library.h"
#include "sync/kvo_pellar_sync.h"

namespace {

// Gives the cut-list operations access to teams, playback state, notices, sync events and server
// pushes without letting them know the page. Reads come from the library and the playback at the
// moment of the call. A change takes several calls: set or replace the team, queue the event, push
// the teams and ask for a rebuild, as far as the operation needs them. The page creates the host
// in _setUpCutList and reaches the cut list through the two forwards after it.
class KvoCutListPageHost final : public KvoCutListHost {
public:
    explicit KvoCutListPageHost(KorvantoDesktopPageState& page) : m_page(page) {}

    bool cutListMounted() const override { return m_page._mounted; }
    void cutListRebuild() override { m_page._requestRebuild(); }
    void cutListMarkInteraction() override { m_page._markHostInteraction(); }
    std::optional<KvoTeam> cutListCurrentTeam() const override { return m_page.teamLibrary().currentTeam(); }
    std::optional<KvoTeam> cutListTeamById(const QString& id) const override {
        return m_page.teamLibrary().teamById(id);
    }
    void cutListSetTeams(KvoTeamList teams) override { m_page.teamLibrary().setTeams(std::move(teams)); }
    std::optional<int> cutListActiveCutIndex() const override {
        return m_page.hostPlayback().state()._activeCutIndex;
    }
    // Writes the field in the playback state and nothing else: no sound starts or stops and no
    // rebuild is requested. An operation that moves cuts can use it to keep the index on the same
    // cut, for example from 3 to 2 when cut 1 is removed; an empty value means that no cut is
    // active.
    void cutListSetActiveCutIndex(std::optional<int> index) override {
        m_page.hostPlayback().state()._activeCutIndex = index;
    }
    // The playback makes this decision, so the rule for refusing an edit is not repeated on this
    // side.
    bool cutListEditRefusedByPlayback() const override {
        return m_page.hostPlayback()._teamEditRefusedByPlayback();
    }
    std::int64_t cutListMainDuration() const override { return m_page.hostPlayback().state()._mainDuration; }
    void cutListShowNotice(const QString& text) override { m_page._showShortcutNotice(text); }
    QString cutListServerId() const override { return m_page._pellar->_pellarServerId; }
    void cutListReplaceCurrentTeam(const KvoTeam& team) override {
        m_page.teamLibrary().replaceCurrentTeam(team);
    }
    void cutListQueueEvent(const QString& type, const KvoJson& payload, const QString& teamId) override {
        m_page._pellar->_queuePellarEvent(type, payload, teamId);
    }
    void cutListQueueCutUpsert(const KvoTeam& before, const KvoSegment& cut, int index) override {
        m_page._pellar->_queueCutUpsert(before, cut, index);
    }
    QCoro::Task<> cutListPushTeams() override { return m_page.hostServer()._pushTeamsState(); }
    void cutListStartUnawaited(QCoro::Task<> task, const QString& failurePrefix) override {
        m_page._startUnawaited(std::move(task), failurePrefix);
    }

private:
    KorvantoDesktopPageState& m_page;
};

} // namespace

void KorvantoDesktopPageState::_setUpCutList() {
    _cutList = std::make_unique<KvoCutList>(m_deps.clock, m_deps.random,
                                            std::make_unique<KvoCutListPageHost>(*this));
}

// Reads the cut list's own flag, which the server's host also clears directly when a remote change
// ends the reordering.
bool KorvantoDesktopPageState::segmentReorderMode() const {
    return _cutList->_segmentReorderMode;
}

// Hands the raw pointer on without taking ownership, so the dialogs' owner keeps them. The cut
// list must exist already.
void KorvantoDesktopPageState::setCutDialogs(KvoCutDialogs* dialogs) {
    _cutList->setCutDialogs(dialogs);
}
