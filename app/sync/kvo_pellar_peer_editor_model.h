#pragma once

#include "kvo_pellar_peer_editor_rules.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// The Pellar section's view model: the section's inputs as properties, what its pills, buttons and
// texts show for them, and the address field's text, the one thing the section keeps of its own.
// Each section makes one; it holds no Pellar state and calls nothing (the view runs the callbacks).
class KvoPellarPeerEditorModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Inputs.
    Q_PROPERTY(QString peerAddress READ peerAddress WRITE setPeerAddress NOTIFY changed)
    Q_PROPERTY(QString status READ status WRITE setStatus NOTIFY changed)
    // Milliseconds since the epoch, or null for never.
    Q_PROPERTY(QVariant lastSyncAt READ lastSyncAt WRITE setLastSyncAt NOTIFY changed)
    // Team maps with at least `id` and `name`, in list order.
    Q_PROPERTY(QVariantList teams READ teams WRITE setTeams NOTIFY changed)
    Q_PROPERTY(QStringList selectedTeamIds READ selectedTeamIds WRITE setSelectedTeamIds NOTIFY changed)
    Q_PROPERTY(int peerCount READ peerCount WRITE setPeerCount NOTIFY changed)
    Q_PROPERTY(int autoConnectCount READ autoConnectCount WRITE setAutoConnectCount NOTIFY changed)
    Q_PROPERTY(
        int pendingDecisionCount READ pendingDecisionCount WRITE setPendingDecisionCount NOTIFY changed)
    Q_PROPERTY(bool english READ english WRITE setEnglish NOTIFY changed)
    // False where the section only shows another device's Pellar: every control is disabled.
    Q_PROPERTY(bool actionsOffered READ actionsOffered WRITE setActionsOffered NOTIFY changed)
    // The address field.
    Q_PROPERTY(QString fieldText READ fieldText WRITE setFieldText NOTIFY fieldTextChanged)
    // What the section shows.
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(bool statusActive READ statusActive NOTIFY changed)
    Q_PROPERTY(QString syncTimeText READ syncTimeText NOTIFY changed)
    Q_PROPERTY(bool syncTimeActive READ syncTimeActive NOTIFY changed)
    Q_PROPERTY(QString teamsText READ teamsText NOTIFY changed)
    Q_PROPERTY(bool teamsActive READ teamsActive NOTIFY changed)
    Q_PROPERTY(QString deviceText READ deviceText NOTIFY changed)
    Q_PROPERTY(bool devicesActive READ devicesActive NOTIFY changed)
    Q_PROPERTY(bool decisionsVisible READ decisionsVisible NOTIFY changed)
    Q_PROPERTY(QString decisionText READ decisionText NOTIFY changed)
    Q_PROPERTY(QString noticeLabel READ noticeLabel NOTIFY changed)
    Q_PROPERTY(bool syncNowEnabled READ syncNowEnabled NOTIFY changed)
    Q_PROPERTY(bool selectTeamsEnabled READ selectTeamsEnabled NOTIFY changed)
    Q_PROPERTY(bool disconnectAllEnabled READ disconnectAllEnabled NOTIFY changed)
    Q_PROPERTY(bool addDeviceEnabled READ addDeviceEnabled NOTIFY changed)
    Q_PROPERTY(bool showNoticeEnabled READ showNoticeEnabled NOTIFY changed)
    Q_PROPERTY(bool fieldEnabled READ fieldEnabled NOTIFY changed)
    // title, subtitle, fieldLabel, fieldHint, addDevice, syncNow, selectTeams, disconnectAll, note,
    // checklistTitle, checklistMessage, checklistConfirm.
    Q_PROPERTY(QVariantMap texts READ texts NOTIFY changed)

public:
    explicit KvoPellarPeerEditorModel(QObject* parent = nullptr);

    QString peerAddress() const { return m_peerAddress; }
    // Also moves the field along while it still shows the previous address.
    void setPeerAddress(const QString& address);
    QString status() const { return m_status; }
    void setStatus(const QString& status);
    QVariant lastSyncAt() const;
    void setLastSyncAt(const QVariant& at);
    QVariantList teams() const { return m_teamMaps; }
    void setTeams(const QVariantList& teams);
    QStringList selectedTeamIds() const { return m_selectedTeamIds; }
    void setSelectedTeamIds(const QStringList& ids);
    int peerCount() const { return m_peerCount; }
    void setPeerCount(int count);
    int autoConnectCount() const { return m_autoConnectCount; }
    void setAutoConnectCount(int count);
    int pendingDecisionCount() const { return m_pendingDecisionCount; }
    void setPendingDecisionCount(int count);
    bool english() const { return m_english; }
    void setEnglish(bool english);
    bool actionsOffered() const { return m_actionsOffered; }
    void setActionsOffered(bool offered);

    QString fieldText() const { return m_fieldText; }
    void setFieldText(const QString& text);

    QString statusText() const { return kvoPellarEditorStatusText(m_status, m_english); }
    bool statusActive() const { return kvoPellarEditorStatusActive(m_status); }
    QString syncTimeText() const { return kvoPellarEditorSyncTimeText(m_lastSyncAt, m_english); }
    bool syncTimeActive() const { return m_lastSyncAt.has_value(); }
    QString teamsText() const;
    bool teamsActive() const;
    QString deviceText() const { return kvoPellarEditorDeviceText(m_peerCount, m_english); }
    bool devicesActive() const { return m_peerCount > 0; }
    bool decisionsVisible() const { return m_pendingDecisionCount > 0; }
    QString decisionText() const { return kvoPellarEditorDecisionText(m_pendingDecisionCount, m_english); }
    QString noticeLabel() const { return kvoPellarEditorNoticeLabel(m_pendingDecisionCount, m_english); }
    bool syncNowEnabled() const { return buttons().syncNow; }
    bool selectTeamsEnabled() const { return buttons().selectTeams; }
    bool disconnectAllEnabled() const { return buttons().disconnectAll; }
    bool addDeviceEnabled() const { return buttons().addDevice; }
    bool showNoticeEnabled() const { return buttons().showNotice; }
    bool fieldEnabled() const { return buttons().field; }
    QVariantMap texts() const;

Q_SIGNALS:
    void changed();
    void fieldTextChanged();

private:
    KvoPellarEditorButtons buttons() const;
    QStringList selectedNames() const;
    template <typename T> void assign(T& field, const T& value);

    QString m_peerAddress{};
    QString m_status{};
    std::optional<std::int64_t> m_lastSyncAt{};
    QVariantList m_teamMaps{};
    QList<KvoPellarEditorTeam> m_teams{};
    QStringList m_selectedTeamIds{};
    int m_peerCount = 0;
    int m_autoConnectCount = 0;
    int m_pendingDecisionCount = 0;
    bool m_english = false;
    bool m_actionsOffered = true;
    QString m_fieldText{};
};
