#pragma once

#include "desktop_page_state.h"
#include "util/kvo_random.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <memory>

class KvoAutostartBackend;
class KvoChannelHub;
class KvoClock;
class KvoPreferences;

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

public:
    explicit KvoDesktopPageHost(QObject* parent = nullptr);
    ~KvoDesktopPageHost() override;

    KvoDesktopPageServices* services() const { return m_services; }
    void setServices(KvoDesktopPageServices* services);
    KorvantoDesktopPageState* pageState() const { return m_state.get(); }

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void servicesChanged();
    void pageStateChanged();

private:
    void createState();

    QPointer<KvoDesktopPageServices> m_services;
    std::unique_ptr<KorvantoDesktopPageState> m_state;
    bool m_complete = false;
};
