#pragma once

#include "kvo_remote_menu.h"
#include "kvo_remote_menu_host.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcorotask.h>

#include <memory>

class KvoClock;
class KvoControlCenter;
class KvoRemoteControlCenter;
class KvoRemoteControlCenterView;

// The remote menu with its entries, the two training modes and the host's control center shown on
// the remote: what their views read and the operations their controls run. The menu's entries are
// those taken when it last opened. It reaches the page through KvoRemoteMenuHost.
class KvoRemoteMenuModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("held by the remote page")
    Q_PROPERTY(bool trainingEnabled READ trainingEnabled NOTIFY entriesChanged)
    Q_PROPERTY(bool powerShown READ powerShown NOTIFY entriesChanged)
    Q_PROPERTY(bool welcomeScreenEnabled READ welcomeScreenEnabled NOTIFY entriesChanged)
    Q_PROPERTY(QString activeOverlay READ activeOverlay NOTIFY trainingChanged)
    Q_PROPERTY(bool specialPlaying READ specialPlaying NOTIFY trainingChanged)
    Q_PROPERTY(int specialVolume READ specialVolume NOTIFY trainingChanged)
    Q_PROPERTY(KvoControlCenter* controlCenter READ controlCenter CONSTANT)

public:
    KvoRemoteMenuModel(KvoRemoteMenuHost& host, KvoClock& clock, QObject* parent = nullptr);
    ~KvoRemoteMenuModel() override;

    // ---- What the views read ----
    const KvoRemoteMenuEntries& entries() const { return m_entries; }
    bool trainingEnabled() const { return m_entries.trainingEnabled; }
    bool powerShown() const { return m_entries.powerShown; }
    bool welcomeScreenEnabled() const { return m_entries.welcomeScreenEnabled; }
    // "" while no training mode is open.
    QString activeOverlay() const;
    bool specialPlaying() const;
    int specialVolume() const;
    KvoControlCenter* controlCenter() const;
    KvoRemoteControlCenter& remoteControlCenter() const { return *m_controlCenter; }
    // The entries the menu would show if it opened now.
    KvoRemoteMenuEntries currentEntries() const;

    // ---- Operations ----
    // Shows the menu with its entries as they are now (shown()); returns at once.
    void _openRemoteMenu();
    void _toggleWelcomeScreen();
    // Opens a training mode while nothing plays, shown at once and held against the host's value
    // for 1200 ms; completes after the command was sent.
    QCoro::Task<> _openSpecialMode(QString mode);
    // Closes it the same way (the command's value is the JSON null), also while it plays.
    QCoro::Task<> _closeSpecialMode();
    // The host opens its own control center for as long as this one shows; completes when it
    // closed. Throws what showing it threw, after the host heard of the close.
    QCoro::Task<> _openRemoteControlCenter();
    QCoro::Task<> _showRemoteControlCenter();
    // Where the control center shows; without it showing fails. Not owned.
    void setControlCenterView(KvoRemoteControlCenterView* view) { m_controlCenterView = view; }

    // ---- The views' calls ----
    Q_INVOKABLE void open();
    Q_INVOKABLE void openSpecialMode(const QString& mode);
    Q_INVOKABLE void closeSpecialMode();
    Q_INVOKABLE void toggleSpecialPlay();
    Q_INVOKABLE void resetSpecial();
    Q_INVOKABLE void nextSpecial();
    Q_INVOKABLE void setSpecialVolume(int volume);
    Q_INVOKABLE void openControlCenter();
    Q_INVOKABLE void toggleWelcomeScreen();
    Q_INVOKABLE void reconnect();
    Q_INVOKABLE void switchServer();
    Q_INVOKABLE void disconnectRemote();
    Q_INVOKABLE void goStandalone();
    Q_INVOKABLE void powerOff();

Q_SIGNALS:
    // The menu shows.
    void shown();
    void entriesChanged();
    // The open training mode, its playing flag or its volume may have changed.
    void trainingChanged();

private:
    void command(const char* action, const QString& failurePrefix);

    KvoRemoteMenuHost& m_host;
    KvoClock& m_clock;
    KvoRemoteMenuEntries m_entries;
    KvoRemoteControlCenterView* m_controlCenterView = nullptr;
    std::unique_ptr<KvoRemoteControlCenter> m_controlCenter;
};
