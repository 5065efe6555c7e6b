#pragma once

#include "desktop_page_state.h"
#include "store/kvo_team_dialog_actions.h"
#include "util/kvo_random.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <memory>

class KvoAutostartBackend;
class KvoChannelHub;
class KvoClock;
class KvoPreferences;
class KvoQuickFilePicker;
class KvoQuickTeamDialogs;
class KvoQuickCompetitionSheets;
class KvoQuickSeasonDialogs;
class KvoQuickPellarNoticeDialogs;
class KvoQuickPellarPairingDialogs;

// What the desktop page's state takes from the program, handed to the view by the entry. Every
// reference must outlive the views that use it.
class KvoDesktopPageServices : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application's start")

public:
    KvoDesktopPageServices(KvoClock& clock, KvoPreferences& preferences, KvoChannelHub& channels,
                           KvoAutostartBackend& autostart, QObject* parent = nullptr);

    KorvantoDesktopPageDeps deps();

private:
    KvoClock& m_clock;
    KvoPreferences& m_preferences;
    KvoChannelHub& m_channels;
    KvoAutostartBackend& m_autostart;
    KvoSystemRandom m_random;
};

// Makes the page's state when the page is created, sets it up (which starts the boot) and disposes
// of it when the page goes. Without services (a view test) there is no state.
class KvoDesktopPageHost : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(KvoDesktopPageServices* services READ services WRITE setServices NOTIFY servicesChanged)
    Q_PROPERTY(KorvantoDesktopPageState* pageState READ pageState NOTIFY pageStateChanged)
    // The full-window item the team dialogs and the system pickers are shown over.
    Q_PROPERTY(QQuickItem* dialogLayer READ dialogLayer WRITE setDialogLayer NOTIFY dialogLayerChanged)
    // The window's layer of open popups (Overlay.overlay): what is open there rests the shortcuts.
    Q_PROPERTY(QQuickItem* overlayLayer READ overlayLayer WRITE setOverlayLayer NOTIFY overlayLayerChanged)
    // Opens the team dialogs (create, edit, delete) through the page's team operations.
    Q_PROPERTY(KvoTeamDialogActions* teamDialogs READ teamDialogs CONSTANT)

public:
    explicit KvoDesktopPageHost(QObject* parent = nullptr);
    ~KvoDesktopPageHost() override;

    KvoDesktopPageServices* services() const { return m_services; }
    void setServices(KvoDesktopPageServices* services);
    KorvantoDesktopPageState* pageState() const { return m_state.get(); }
    QQuickItem* dialogLayer() const { return m_dialogLayer; }
    void setDialogLayer(QQuickItem* layer);
    QQuickItem* overlayLayer() const { return m_overlayLayer; }
    void setOverlayLayer(QQuickItem* layer);
    KvoTeamDialogActions* teamDialogs() const { return m_teamDialogActions; }

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void servicesChanged();
    void pageStateChanged();
    void dialogLayerChanged();
    void overlayLayerChanged();

private:
    void createState();

    QPointer<KvoDesktopPageServices> m_services;
    QPointer<QQuickItem> m_dialogLayer;
    QPointer<QQuickItem> m_overlayLayer;
    KvoTeamDialogActions* m_teamDialogActions;
    // The dialogs and pickers the page shows; made with the state, they outlive it.
    std::unique_ptr<KvoQuickFilePicker> m_filePicker;
    std::unique_ptr<KvoQuickTeamDialogs> m_teamDialogsView;
    std::unique_ptr<KvoQuickCompetitionSheets> m_competitionSheets;
    std::unique_ptr<KvoQuickSeasonDialogs> m_seasonDialogsView;
    std::unique_ptr<KvoQuickPellarNoticeDialogs> m_pellarNoticeDialogsView;
    // Pellar's question for a host found on the LAN.
    std::unique_ptr<KvoQuickPellarPairingDialogs> m_pellarPairingDialogs;
    std::unique_ptr<KorvantoDesktopPageState> m_state;
    bool m_complete = false;
};
