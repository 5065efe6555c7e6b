#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class KvoChannelHub;

// The links the program was started with and those later starts handed over, in one queue, for
// the application library on the channel "kvo/app_links". The queue is kept until a listener
// attaches with the method "listen"; from then on each link goes out at once as the event "link"
// with {"type":"link","url":...}.
//
// While nobody listens the queue holds at most maxPendingLinks links of together at most
// maxPendingBytes (UTF-16, as held); beyond that the oldest links are dropped: the newest link is
// what the user asked for last (a fresh sign-in supersedes an older one), and dropping the new
// one instead would turn every later click into nothing. A single link larger than the whole
// budget is dropped at once. Each drop is logged.
class KvoAppLinks : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype maxPendingLinks = 64;
    static constexpr qsizetype maxPendingBytes = 2 * 1024 * 1024;

    explicit KvoAppLinks(KvoChannelHub& hub, QObject* parent = nullptr);
    ~KvoAppLinks() override;

    void add(const QStringList& links);
    // Links waiting for a listener.
    const QStringList& pending() const { return m_pending; }
    // What the pending links hold, in bytes.
    qsizetype pendingBytes() const { return m_pendingBytes; }

private:
    void deliver(const QString& link);

    KvoChannelHub& m_hub;
    QStringList m_pending;
    qsizetype m_pendingBytes = 0;
    bool m_listening = false;
};

// A link as it may be logged: scheme, host and path; user, port, query and fragment (which carry
// sign-in codes) are left out.
QString kvoLinkForLog(const QString& link);
