/*
 * Keeps the autostart setting as a single desktop file whose existence alone is the enabled state;
 * its content is never read back. All operations get the file's place from entryPath(), which
 * works it out anew each time, so they agree as long as the folder or the environment stays the
 * same.
 */
#include "kvo_autostart_backend.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

QString xdgConfigHome() {
    const QString configured = qEnvironmentVariable("XDG_CONFIG_HOME").trimmed();
    // A blank or relative value is ignored, since the XDG rules accept only absolute paths here.
    if (!configured.isEmpty() && QDir::isAbsolutePath(configured)) {
        return configured;
    }
    return QDir::homePath() + QStringLiteral("/.config");
}

} // namespace

// For example, /opt/a$b 5% becomes "/opt/a\\$b 5%%", with the outer quotes as part of the result.
QString kvoDesktopEntryExec(const QString& programPath) {
    QString escaped;
    for (const QChar c : programPath) {
        // Inside a quoted argument ", `, $ and \ are escaped with a backslash; in the file every
        // backslash is then written twice (the string-value escaping of desktop entries).
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$')) {
            escaped += QStringLiteral("\\\\");
        } else if (c == QLatin1Char('\\')) {
            escaped += QStringLiteral("\\\\\\\\");
            // The four backslashes already stand for this character; going on would append a
            // fifth.
            continue;
        } else if (c == QLatin1Char('%')) {
            escaped += QLatin1Char('%'); // a literal percent sign is written twice
        }
        escaped += c;
    }
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

KvoXdgAutostartBackend::KvoXdgAutostartBackend(QString autostartDir)
    : m_autostartDir(std::move(autostartDir)) {}

QString KvoXdgAutostartBackend::entryPath() const {
    const QString folder =
        m_autostartDir.isEmpty() ? xdgConfigHome() + QStringLiteral("/autostart") : m_autostartDir;
    return folder + QStringLiteral("/korvanto.desktop");
}

bool KvoXdgAutostartBackend::isEnabled() {
    return QFileInfo(entryPath()).isFile();
}

KvoAutostartBackend::Result KvoXdgAutostartBackend::enable(const QString& programPath) {
    // A line break would end the Exec line early and turn the rest of the path into a line of its
    // own.
    if (programPath.isEmpty() || programPath.contains(QLatin1Char('\n')) ||
        programPath.contains(QLatin1Char('\r'))) {
        return {false, QStringLiteral("Programmpfad ist für einen Autostart-Eintrag ungeeignet")};
    }
    const QString path = entryPath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        return {false, QStringLiteral("Autostart-Ordner konnte nicht angelegt werden: ") +
                           QFileInfo(path).absolutePath()};
    }
    const QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=Korvanto\nExec=") +
                         kvoDesktopEntryExec(programPath) +
                         QStringLiteral("\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failed
    // write leaves an existing entry as it was.
    QSaveFile file(path);
    // The chain stops at the first step that fails, so errorString() below describes that step.
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
        return {false, QStringLiteral("Autostart-Eintrag konnte nicht geschrieben werden: ") + path +
                           QStringLiteral(" (") + file.errorString() + QLatin1Char(')')};
    }
    return {};
}

KvoAutostartBackend::Result KvoXdgAutostartBackend::disable() {
    const QString path = entryPath();
    QFile file(path);
    // remove() runs only when the file exists, so disabling twice succeeds both times.
    if (!file.exists() || file.remove()) {
        return {};
    }
    return {false, QStringLiteral("Autostart-Eintrag konnte nicht entfernt werden: ") + path +
                       QStringLiteral(" (") + file.errorString() + QLatin1Char(')')};
}
