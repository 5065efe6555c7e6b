#include "kvo_single_instance.h"

#include "util/kvo_clock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QTimer>
#include <QtEndian>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr qsizetype kvoHandOverHeaderBytes = 4;
// Far above any command line; a larger frame is refused.
constexpr quint32 kvoHandOverMaxBytes = 1024 * 1024;
constexpr char kvoHandOverAck = 'K';
constexpr int kvoHandOverRetryMs = 50;
const char* const kvoBufferProperty = "kvoHandOverBuffer";

// A folder of this user only: made with mode 0700 when missing; refused when it is a link, not a
// folder, someone else's or open to group or others.
bool ensurePrivateFolder(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0) {
        return false;
    }
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

// The arguments of a complete frame at the start of buffer, which loses it; nullopt while the frame
// is incomplete. malformed is set when the frame can never be read.
std::optional<QStringList> takeFrame(QByteArray& buffer, bool& malformed) {
    malformed = false;
    if (buffer.size() < kvoHandOverHeaderBytes) {
        return std::nullopt;
    }
    const quint32 length = qFromBigEndian<quint32>(buffer.constData());
    if (length > kvoHandOverMaxBytes) {
        malformed = true;
        return std::nullopt;
    }
    if (buffer.size() < kvoHandOverHeaderBytes + static_cast<qsizetype>(length)) {
        return std::nullopt;
    }
    const QJsonDocument document = QJsonDocument::fromJson(buffer.mid(kvoHandOverHeaderBytes, length));
    buffer.remove(0, kvoHandOverHeaderBytes + length);
    if (!document.isArray()) {
        malformed = true;
        return std::nullopt;
    }
    QStringList arguments;
    for (const QJsonValue& value : document.array()) {
        if (!value.isString()) {
            malformed = true;
            return std::nullopt;
        }
        arguments << value.toString();
    }
    return arguments;
}

// Whether the other end of a connected local socket runs as this user. A socket outside the file
// system is open to every user of the machine, so each side asks the kernel who the other is.
bool peerIsThisUser(const QLocalSocket& socket) {
    struct ucred peer {};
    socklen_t size = sizeof(peer);
    const auto descriptor = static_cast<int>(socket.socketDescriptor());
    return descriptor >= 0 && ::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
           size == sizeof(peer) && peer.uid == ::getuid();
}

QLocalServer::SocketOptions socketOptionsFor(const QString& socketPath) {
    return kvoHandOverSocketIsAbstract(socketPath) ? QLocalServer::AbstractNamespaceOption
                                                   : QLocalServer::UserAccessOption;
}

} // namespace

QString kvoHandOverSocketPath(const QString& base) {
    const QString inFolder = base + QStringLiteral(".sock");
    // A local socket's address has room for 108 bytes; Qt keeps two of them for zeros.
    if (static_cast<size_t>(QFile::encodeName(inFolder).size()) + 2 <= sizeof(sockaddr_un::sun_path)) {
        return inFolder;
    }
    const QByteArray hash =
        QCryptographicHash::hash(QFile::encodeName(QDir::cleanPath(base)), QCryptographicHash::Sha256);
    return QStringLiteral("korvanto-%1").arg(QString::fromLatin1(hash.toHex().left(32)));
}

bool kvoHandOverSocketIsAbstract(const QString& socketPath) {
    return !socketPath.startsWith(QLatin1Char('/'));
}

QStringList kvoSingleInstanceFolders() {
    QStringList folders;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR").trimmed();
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir()) {
        folders << QDir::cleanPath(runtime);
    }
    const QString own = QDir::tempPath() + QStringLiteral("/korvanto-") + QString::number(::getuid());
    if (ensurePrivateFolder(own)) {
        folders << own;
    }
    return folders;
}

QString kvoSingleInstanceName(unsigned userId, const QString& preferencesPath) {
    const QByteArray hash =
        QCryptographicHash::hash(QDir::cleanPath(preferencesPath).toUtf8(), QCryptographicHash::Sha256);
    return QStringLiteral("korvanto-%1-%2").arg(userId).arg(QString::fromLatin1(hash.toHex().left(16)));
}

QByteArray kvoHandOverFrame(const QStringList& arguments) {
    const QByteArray body =
        QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact);
    QByteArray frame(kvoHandOverHeaderBytes, '\0');
    qToBigEndian<quint32>(static_cast<quint32>(body.size()), frame.data());
    return frame + body;
}

KvoSingleInstance::KvoSingleInstance(QString name, QStringList folders, QObject* parent)
    : QObject(parent), m_name(std::move(name)), m_folders(std::move(folders)) {
    connect(&m_server, &QLocalServer::newConnection, this, &KvoSingleInstance::accept);
}

KvoSingleInstance::~KvoSingleInstance() {
    m_server.close();
}

KvoSingleInstance::Role KvoSingleInstance::start() {
    const Role role = claim();
    if (role == Role::primary) {
        listen();
    }
    return role;
}

KvoSingleInstance::Role KvoSingleInstance::claim() {
    for (const QString& folder : std::as_const(m_folders)) {
        const QString base = folder + QLatin1Char('/') + m_name;
        auto lock = std::make_unique<QLockFile>(base + QStringLiteral(".lock"));
        // Only a lock whose process is gone is stale, never one that is merely old.
        lock->setStaleLockTime(0);
        if (lock->tryLock(0)) {
            QFile::setPermissions(lock->fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            m_lock = std::move(lock);
            m_socketPath = kvoHandOverSocketPath(base);
            return Role::primary;
        }
        if (lock->error() == QLockFile::LockFailedError) {
            m_socketPath = kvoHandOverSocketPath(base);
            return Role::secondary;
        }
        qWarning("Korvanto: Sperrdatei konnte nicht angelegt werden: %s", qPrintable(lock->fileName()));
    }
    return Role::failed;
}

void KvoSingleInstance::listen() {
    if (!m_lock || m_server.isListening()) {
        return;
    }
    if (!kvoHandOverSocketIsAbstract(m_socketPath)) {
        // A socket file left by a killed instance would block listening; the lock says it is stale.
        QLocalServer::removeServer(m_socketPath);
    }
    m_server.setSocketOptions(socketOptionsFor(m_socketPath));
    if (!m_server.listen(m_socketPath)) {
        qWarning("Korvanto: Uebergabe-Socket konnte nicht geoeffnet werden: %s (%s)",
                 qPrintable(m_socketPath), qPrintable(m_server.errorString()));
    }
}

void KvoSingleInstance::accept() {
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsThisUser(*socket)) {
            qWarning("Korvanto: Uebergabe eines anderen Benutzers verworfen");
            socket->abort();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket]() { read(socket); });
        // A hand-over takes milliseconds; a connection that has not delivered its frame by the
        // deadline (a later start that hangs, or anything else on the socket) is closed.
        auto* deadline = new QTimer(socket);
        deadline->setSingleShot(true);
        connect(deadline, &QTimer::timeout, socket, [socket]() {
            if (socket->state() != QLocalSocket::UnconnectedState) {
                qWarning(
                    "Korvanto: unvollstaendige Uebergabe eines weiteren Starts nach Zeitablauf verworfen");
                socket->abort();
            }
        });
        deadline->start(m_frameTimeoutMs);
    }
}

void KvoSingleInstance::read(QLocalSocket* socket) {
    QByteArray buffer = socket->property(kvoBufferProperty).toByteArray() + socket->readAll();
    bool malformed = false;
    const std::optional<QStringList> arguments = takeFrame(buffer, malformed);
    socket->setProperty(kvoBufferProperty, buffer);
    if (malformed) {
        qWarning("Korvanto: unlesbare Uebergabe eines weiteren Starts verworfen");
        socket->abort();
        return;
    }
    if (!arguments) {
        return;
    }
    socket->write(QByteArray(1, kvoHandOverAck));
    socket->flush();
    Q_EMIT argumentsReceived(*arguments);
}

KvoHandOver::KvoHandOver(KvoClock& clock, QString socketPath, QStringList arguments, QObject* parent)
    : QObject(parent), m_clock(clock), m_socketPath(std::move(socketPath)), m_arguments(std::move(arguments)),
      m_deadline(clock.createTimer()), m_retry(clock.createTimer()) {
    m_deadline->setSingleShot(true);
    m_retry->setSingleShot(true);
    connect(m_deadline.get(), &KvoTimer::timeout, this, [this]() { finish(false); });
    connect(m_retry.get(), &KvoTimer::timeout, this, &KvoHandOver::connectOnce);
}

KvoHandOver::~KvoHandOver() = default;

void KvoHandOver::start(int timeoutMs) {
    m_deadline->start(timeoutMs);
    connectOnce();
}

void KvoHandOver::connectOnce() {
    if (m_done) {
        return;
    }
    if (m_socket) {
        m_socket->deleteLater();
    }
    m_socket = new QLocalSocket(this);
    QLocalSocket* socket = m_socket;
    socket->setSocketOptions(kvoHandOverSocketIsAbstract(m_socketPath) ? QLocalSocket::AbstractNamespaceOption
                                                                       : QLocalSocket::NoOptions);
    connect(socket, &QLocalSocket::connected, this, [this, socket]() {
        if (!peerIsThisUser(*socket)) {
            // Never hand the arguments (a link may carry a code) to another user's program. The
            // connection may be made inside connectOnce(), so the end is reported from the loop.
            qWarning("Korvanto: Uebergabe-Socket gehoert einem anderen Benutzer");
            disconnect(socket, nullptr, this, nullptr);
            QMetaObject::invokeMethod(
                this, [this]() { finish(false); }, Qt::QueuedConnection);
            return;
        }
        socket->write(kvoHandOverFrame(m_arguments));
    });
    connect(socket, &QLocalSocket::readyRead, this, [this, socket]() {
        if (socket->readAll().contains(kvoHandOverAck)) {
            finish(true);
        }
    });
    connect(socket, &QLocalSocket::errorOccurred, this, [this, socket]() {
        // Not listening yet (or gone): try again until the deadline.
        if (socket == m_socket && !m_done) {
            m_retry->start(kvoHandOverRetryMs);
        }
    });
    socket->connectToServer(m_socketPath);
}

void KvoHandOver::finish(bool acknowledged) {
    if (m_done) {
        return;
    }
    m_done = true;
    m_deadline->stop();
    m_retry->stop();
    if (m_socket) {
        m_socket->abort();
    }
    Q_EMIT finished(acknowledged);
}

bool kvoHandOverArguments(const QString& socketPath, const QStringList& arguments, int timeoutMs) {
    KvoRealClock clock;
    KvoHandOver handOver(clock, socketPath, arguments);
    QEventLoop loop;
    bool acknowledged = false;
    QObject::connect(&handOver, &KvoHandOver::finished, &loop, [&](bool ok) {
        acknowledged = ok;
        loop.quit();
    });
    handOver.start(timeoutMs);
    loop.exec();
    return acknowledged;
}
