#pragma once

#include "kvo_remote_menu.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class KvoControlCenter;
class KvoRemotePageState;

// What the remote menu, the training card and the control center read of the remote page, and
// the operations their controls run. The menu's entries are those taken when it last opened.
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
    explicit KvoRemoteMenuModel(KvoRemotePageState& page, QObject* parent = nullptr);

    const KvoRemoteMenuEntries& entries() const { return m_entries; }
    bool trainingEnabled() const { return m_entries.trainingEnabled; }
    bool powerShown() const { return m_entries.powerShown; }
    bool welcomeScreenEnabled() const { return m_entries.welcomeScreenEnabled; }
    // "" while no training mode is open.
    QString activeOverlay() const;
    bool specialPlaying() const;
    int specialVolume() const;
    KvoControlCenter* controlCenter() const;

    // The page opens the menu with its entries of this moment.
    void show(const KvoRemoteMenuEntries& entries);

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
    void trainingChanged();

private:
    void command(const char* action, const QString& failurePrefix);

    KvoRemotePageState& m_page;
    KvoRemoteMenuEntries m_entries;
};
