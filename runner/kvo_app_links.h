#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class KvoChannelHub;

// The links the program was started with and those later starts handed over, in one queue, for
// the application library on the channel "kvo/app_links". The queue is kept until a listener
// attaches with the method "listen"; from then on each link goes out at once as the event "link"
// with {"type":"link","url":...}.
class KvoAppLinks : public QObject {
    Q_OBJECT
public:
    explicit KvoAppLinks(KvoChannelHub& hub, QObject* parent = nullptr);
    ~KvoAppLinks() override;

    void add(const QStringList& links);
    // Links waiting for a listener.
    const QStringList& pending() const { return m_pending; }

private:
    void deliver(const QString& link);

    KvoChannelHub& m_hub;
    QStringList m_pending;
    bool m_listening = false;
};

// A link as it may be logged: scheme, host and path; user, port, query and fragment (which carry
// sign-in codes) are left out.
QString kvoLinkForLog(const QString& link);
