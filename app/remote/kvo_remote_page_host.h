#pragma once

#include "kvo_quick_remote_dialogs.h"
#include "kvo_remote_page_state.h"
#include "stage/kvo_quick_competition_sheets.h"

#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <memory>

class KvoClock;
class KvoHttpClient;
class KvoPreferences;

// What the remote page's state takes from the program, handed to the view by the entry. Every
// reference must outlive the views that use it.
class KvoRemotePageServices : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application's start")

public:
    KvoRemotePageServices(KvoClock& clock, KvoPreferences& preferences, KvoHttpClient& http,
                          QObject* parent = nullptr);

    KvoClock& clock() const { return m_clock; }
    KvoPreferences& preferences() const { return m_preferences; }
    KvoHttpClient& http() const { return m_http; }

    // The remote page's state while the page shows (its host sets it).
    void setPageState(KvoRemotePageState* state) { m_pageState = state; }
    // The program ends: the page that shows leaves its host (KvoRemotePageState::leave()); at once
    // when none shows.
    QCoro::Task<> leave();

private:
    KvoClock& m_clock;
    KvoPreferences& m_preferences;
    KvoHttpClient& m_http;
    QPointer<KvoRemotePageState> m_pageState;
};

// Makes the remote page's state when the page is created, attaches it (identity, silent
// reconnect) and disposes of it when the page goes. Without services (a view test) there is no
// state. The page's dialogs (name, server switch, address page, the questions of the commands and
// of the standalone copy, the stage's team sheet) open on its dialog layer.
class KvoRemotePageHost : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(KvoRemotePageServices* services READ services WRITE setServices NOTIFY servicesChanged)
    Q_PROPERTY(KvoRemotePageState* pageState READ pageState NOTIFY pageStateChanged)
    // Where the page's dialogs and questions (name, server switch, cut delete, power) are shown.
    Q_PROPERTY(QQuickItem* dialogLayer READ dialogLayer WRITE setDialogLayer NOTIFY dialogLayerChanged)
    // The account the control center's settings show, and what opens the account page.
    Q_PROPERTY(KvoAccountService* accountService READ accountService WRITE setAccountService NOTIFY accountChanged)
    Q_PROPERTY(QJSValue openAccountCallback READ openAccountCallback WRITE setOpenAccountCallback NOTIFY
                   accountChanged)
    // A card of the page lies over it (the menu card, a training card): a question nobody asked
    // waits until it has closed, as it does for the dialogs of the layer.
    Q_PROPERTY(bool pageCovered READ pageCovered WRITE setPageCovered NOTIFY pageCoveredChanged)

public:
    explicit KvoRemotePageHost(QObject* parent = nullptr);
    ~KvoRemotePageHost() override;

    KvoRemotePageServices* services() const { return m_services; }
    void setServices(KvoRemotePageServices* services);
    KvoRemotePageState* pageState() const { return m_state.get(); }
    QQuickItem* dialogLayer() const { return m_dialogs.dialogLayer(); }
    void setDialogLayer(QQuickItem* layer);
    KvoAccountService* accountService() const { return m_account.service; }
    void setAccountService(KvoAccountService* service);
    QJSValue openAccountCallback() const { return m_account.openAccountCallback; }
    void setOpenAccountCallback(const QJSValue& callback);
    KvoQuickRemoteDialogs& dialogs() { return m_dialogs; }
    bool pageCovered() const { return m_dialogs.pageCovered(); }
    void setPageCovered(bool covered);

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void servicesChanged();
    void pageStateChanged();
    void dialogLayerChanged();
    void accountChanged();
    void pageCoveredChanged();
    // The page switches the app mode (to "player", remembered).
    void selectModeRequested(const QString& mode, bool remember);

private:
    void createState();

    QPointer<KvoRemotePageServices> m_services;
    KvoQuickRemoteDialogs m_dialogs;
    KvoQuickCompetitionSheets m_stageSheets;
    KvoRemoteControlCenterAccount m_account;
    std::unique_ptr<KvoRemotePageState> m_state;
    bool m_complete = false;
};
