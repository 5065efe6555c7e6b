/*
 * Collects warnings whose source or text begins with one of a set of URL prefixes and turns them
 * into a failing exit code. They arrive by two paths, the warnings signal of a watched engine and
 * the message handler of the whole process, and both end in note(), which filters them and appends
 * under a mutex. An atomic pointer lets one watch at a time own the message handler. A run sets up
 * its watches first and passes its exit code through verdict() at the end.
 */
#include "kvo_qml_warning_watch.h"

#include <QList>
#include <QMessageLogContext>
#include <QMutexLocker>
#include <QQmlEngine>
#include <QQmlError>
#include <QUrl>

#include <atomic>
#include <utility>

namespace {

// The watch that the process's log handler reports to; a message handler is a plain function.
std::atomic<KvoQmlWarningWatch*> activeLogWatch{nullptr};

bool isWarningOrWorse(QtMsgType type) {
    return type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg;
}

} // namespace

KvoQmlWarningWatch::KvoQmlWarningWatch(QStringList ownUrlPrefixes, QObject* parent)
    : QObject(parent), m_prefixes(std::move(ownUrlPrefixes)) {}

KvoQmlWarningWatch::~KvoQmlWarningWatch() {
    if (m_watchingLog) {
        // A copy, because a failed exchange overwrites the expected value.
        KvoQmlWarningWatch* self = this;
        if (activeLogWatch.compare_exchange_strong(self, nullptr)) {
            qInstallMessageHandler(m_previousHandler);
        }
    }
}

QStringList KvoQmlWarningWatch::korvantoUrlPrefixes() {
    return {QStringLiteral("qrc:/Korvanto/"),
            QUrl::fromLocalFile(QStringLiteral(KVO_QML_WATCH_SOURCE_DIR)).toString() + QLatin1Char('/')};
}

void KvoQmlWarningWatch::watchEngine(QQmlEngine* engine) {
    connect(engine, &QQmlEngine::warnings, this, &KvoQmlWarningWatch::noteEngineWarnings);
}

void KvoQmlWarningWatch::watchLog() {
    KvoQmlWarningWatch* none = nullptr;
    // Claims the handler only if no watch has it; a repeated call, or one from a second watch,
    // changes nothing.
    if (m_watchingLog || !activeLogWatch.compare_exchange_strong(none, this)) {
        return;
    }
    m_watchingLog = true;
    m_previousHandler = qInstallMessageHandler(&KvoQmlWarningWatch::logHandler);
}

void KvoQmlWarningWatch::logHandler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    KvoQmlWarningWatch* watch = activeLogWatch.load();
    // The destructor clears the pointer before it puts the old handler back, so a message can
    // arrive here with no watch.
    if (!watch) {
        return;
    }
    watch->note(type, QString::fromUtf8(context.file ? context.file : ""), text);
    if (watch->m_previousHandler) {
        watch->m_previousHandler(type, context, text);
    } else {
        // What Qt's own handler prints, as no handler was set before.
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
        std::fflush(stderr);
    }
}

bool KvoQmlWarningWatch::isOwnFault(QtMsgType type, const QString& source, const QString& text) const {
    if (!isWarningOrWorse(type)) {
        return false;
    }
    for (const QString& prefix : m_prefixes) {
        if (source.startsWith(prefix) || text.startsWith(prefix)) {
            return true;
        }
    }
    return false;
}

void KvoQmlWarningWatch::note(QtMsgType type, const QString& source, const QString& text) {
    // Checked before locking: the prefixes are const and need no mutex.
    if (!isOwnFault(type, source, text)) {
        return;
    }
    const QMutexLocker lock(&m_mutex);
    m_faults.append(text);
}

void KvoQmlWarningWatch::noteEngineWarnings(const QList<QQmlError>& warnings) {
    for (const QQmlError& warning : warnings) {
        note(warning.messageType(), warning.url().toString(), warning.toString());
    }
}

QStringList KvoQmlWarningWatch::faults() const {
    const QMutexLocker lock(&m_mutex);
    return m_faults;
}

int KvoQmlWarningWatch::verdict(int exitCode, std::FILE* out) const {
    // Works on a copy, so the mutex is not held while printing.
    const QStringList noted = faults();
    if (noted.isEmpty()) {
        return exitCode;
    }
    std::fprintf(out, "FAIL: %lld QML warning(s) about Korvanto's own files:\n", static_cast<long long>(noted.size()));
    for (const QString& fault : noted) {
        std::fprintf(out, "  %s\n", qPrintable(fault));
    }
    std::fflush(out);
    // A run that already failed keeps its own code: 3 stays 3, while 0 becomes 1.
    return exitCode != 0 ? exitCode : 1;
}
