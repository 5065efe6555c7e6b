#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class KvoClock;
class KvoTimer;
class QLocalSocket;

// The folders where the instance lock and the hand-over socket may live, in order: XDG_RUNTIME_DIR
// when it is a folder, then a folder of this user in the temporary folder (made owner-only; refused
// when it is a link, belongs to someone else or is open to others).
QStringList kvoSingleInstanceFolders();

// The base name of lock and socket: the user's id and a hash of the preferences file's path, so
// runs with their own preferences (every test) never meet.
QString kvoSingleInstanceName(unsigned userId, const QString& preferencesPath);

// The hand-over socket for the lock's path without ".lock" (base): base + ".sock" when that fits a
// local socket's address; else a name outside the file system made from a hash of base, so a
// runtime folder of any length works.
QString kvoHandOverSocketPath(const QString& base);
// Whether a socket path of kvoHandOverSocketPath() names a socket outside the file system.
bool kvoHandOverSocketIsAbstract(const QString& socketPath);

// One running program per user and preferences file. The first start holds a lock file and
// listens on a local socket from its first step on; a later start finds the lock held and hands
// its arguments over through the socket. A lock whose process is gone and a socket left behind
// by it are taken over.
class KvoSingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role { primary, secondary, failed };

    KvoSingleInstance(QString name, QStringList folders, QObject* parent = nullptr);
    ~KvoSingleInstance() override;

    // Takes the lock in the first folder where one can be made (primary), or finds it held by a
    // running instance (secondary). failed: no lock could be made anywhere. Needs no application
    // object, so a later start decides before it makes one.
    Role claim();
    // The primary listens for later starts; needs the application object.
    void listen();
    // claim(), and listen() as the primary.
    Role start();

    // The socket of the instance: the own one (primary) or the running one's (secondary).
    QString socketPath() const { return m_socketPath; }
    bool isListening() const { return m_server.isListening(); }

    // How long a later start's connection may take to deliver its whole frame; a connection still
    // open after that (a frame sent only in part, or nothing at all) is closed. Applies to
    // connections accepted from then on.
    static constexpr int defaultFrameTimeoutMs = 5000;
    void setFrameTimeoutMs(int timeoutMs) { m_frameTimeoutMs = timeoutMs; }

Q_SIGNALS:
    // A later start handed these arguments over; it has been acknowledged.
    void argumentsReceived(const QStringList& arguments);

private:
    void accept();
    void read(QLocalSocket* socket);

    QString m_name;
    QStringList m_folders;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer m_server;
    QString m_socketPath;
    int m_frameTimeoutMs = defaultFrameTimeoutMs;
};

// The hand-over wire format: a 4-byte big-endian length, then the arguments as a JSON array of
// strings in UTF-8. The running instance answers one byte 'K' once it has taken them.
QByteArray kvoHandOverFrame(const QStringList& arguments);

// A later start's side: connects to the running instance (trying again while it is not yet
// listening), sends the arguments and waits for the acknowledgement, all within timeoutMs.
class KvoHandOver : public QObject {
    Q_OBJECT
public:
    KvoHandOver(KvoClock& clock, QString socketPath, QStringList arguments, QObject* parent = nullptr);
    ~KvoHandOver() override;

    void start(int timeoutMs);

Q_SIGNALS:
    // Once: whether the running instance acknowledged the arguments in time.
    void finished(bool acknowledged);

private:
    void connectOnce();
    void finish(bool acknowledged);

    KvoClock& m_clock;
    QString m_socketPath;
    QStringList m_arguments;
    std::unique_ptr<KvoTimer> m_deadline;
    std::unique_ptr<KvoTimer> m_retry;
    QLocalSocket* m_socket = nullptr;
    bool m_done = false;
};

// Runs a hand-over to its end on a local event loop (the later start has nothing else to do).
bool kvoHandOverArguments(const QString& socketPath, const QStringList& arguments, int timeoutMs);
