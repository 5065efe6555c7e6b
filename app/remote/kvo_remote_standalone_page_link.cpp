/*
 * Answers the standalone copy's questions about the remote page and carries its changes back.
 * Reads go directly to the page's fields and connection, the busy flag goes through the connector,
 * and messages leave as page signals. The page is held by reference and has to outlive this
 * object.
 */
#include "kvo_remote_standalone_page_link.h"

#include "kvo_remote_page_state.h"

// copy is declared before m_page and m_dialogs, so it receives *this while those are not yet set.
// The copy must not call its host during construction.
KvoRemoteStandalonePageLink::KvoRemoteStandalonePageLink(KvoRemotePageState& page,
                                                         KvoRemoteStandaloneDialogs* dialogs,
                                                         KvoPreferences& preferences, KvoHttpClient& http,
                                                         KvoClock& clock)
    : copy(*this, preferences, http, clock), m_page(page), m_dialogs(dialogs) {}

bool KvoRemoteStandalonePageLink::standaloneMounted() const {
    return m_page.m_mounted;
}

const KvoRemoteValues& KvoRemoteStandalonePageLink::standaloneMirrorValues() const {
    return m_page.m_mirror.values;
}

const KvoRemoteConnection& KvoRemoteStandalonePageLink::standaloneConnection() const {
    return m_page.connection();
}

QCoro::Task<> KvoRemoteStandalonePageLink::standaloneFetchTeams() {
    return m_page.connector()._fetchTeamsSnapshot();
}

void KvoRemoteStandalonePageLink::setStandaloneBusy(bool busy) {
    m_page.connector().changeConnection([busy](KvoRemoteConnection& c) { c.busy = busy; });
}

void KvoRemoteStandalonePageLink::setStandaloneTeamIds(const QSet<QString>& ids) {
    // The ids are stored even while the page is unmounted. They are set before the signals so that
    // listeners read the new set.
    m_page.m_screen.standaloneTeamIds = ids;
    if (m_page.m_mounted) {
        Q_EMIT m_page.screenChanged();
        Q_EMIT m_page.mirrorChanged(); // the visible teams follow the standalone set
    }
}

void KvoRemoteStandalonePageLink::showStandaloneNotice(const QString& text) {
    Q_EMIT m_page.standaloneMessage(text, false);
}

void KvoRemoteStandalonePageLink::showStandaloneFailure(const QString& text) {
    Q_EMIT m_page.standaloneMessage(text, true);
}

KvoRemoteStandaloneDialogs& KvoRemoteStandalonePageLink::standaloneDialogs() {
    return m_dialogs ? *m_dialogs : m_noDialogs;
}
