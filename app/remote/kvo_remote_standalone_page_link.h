#pragma once

#include "kvo_remote_standalone.h"

class KvoRemotePageState;

// The remote page's side of its standalone copy: the copy itself and what it reads and changes of
// the page (mirror, connection, busy flag, visible teams, notices, dialogs).
class KvoRemoteStandalonePageLink final : public KvoRemoteStandaloneHost {
public:
    KvoRemoteStandalonePageLink(KvoRemotePageState& page, KvoRemoteStandaloneDialogs* dialogs,
                                KvoPreferences& preferences, KvoHttpClient& http, KvoClock& clock);

    bool standaloneMounted() const override;
    const KvoRemoteValues& standaloneMirrorValues() const override;
    const KvoRemoteConnection& standaloneConnection() const override;
    QCoro::Task<> standaloneFetchTeams() override;
    void setStandaloneBusy(bool busy) override;
    void setStandaloneTeamIds(const QSet<QString>& ids) override;
    void showStandaloneNotice(const QString& text) override;
    void showStandaloneFailure(const QString& text) override;
    KvoRemoteStandaloneDialogs& standaloneDialogs() override;

    KvoRemoteStandalone copy;

private:
    KvoRemotePageState& m_page;
    KvoRemoteStandaloneDialogs* m_dialogs;
    KvoNoRemoteStandaloneDialogs m_noDialogs;
};
