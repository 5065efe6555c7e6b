/*
 * Shows a QML file or folder dialog and turns its answer into a local path without blocking the
 * caller. The public picks wrap openFolder() or openFile() in a function for
 * _runVisibleNativePicker, and both of these go through runDialog(), which creates the dialog and
 * waits on an outcome shared with a KvoPickerRelay. A closed dialog, a URL that is not local and a
 * dialog that cannot be created end alike, with no value. The dialog layer has to be set, and be
 * in a window, before a pick.
 */
#include "kvo_quick_file_picker.h"

#include "kvo_dialog_outcome.h"
#include "kvo_served_file.h"
#include "main/kvo_window_calls.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QUrl>

#include <memory>

namespace {

// The star goes straight before each extension, so an extension has to bring its own dot: ".wav"
// and ".mp3" would give "Audio (*.wav *.mp3)".
QString audioNameFilter() {
    QStringList patterns;
    for (const QString& extension : kvoAudioExtensions()) {
        patterns << QLatin1Char('*') + extension;
    }
    return QStringLiteral("Audio (%1)").arg(patterns.join(QLatin1Char(' ')));
}

} // namespace

KvoQuickFilePicker::KvoQuickFilePicker(KvoMethodChannel* window, KvoClock& clock, QObject* parent)
    : QObject(parent), m_window(window), m_clock(clock) {}

KvoQuickFilePicker::~KvoQuickFilePicker() = default;

QCoro::Task<std::optional<QString>> KvoQuickFilePicker::pickFolder(QString title,
                                                                   std::optional<QString> initialDirectory) {
    // This lambda is not a coroutine itself; it calls openFolder(), which takes its arguments by
    // value, so the running task holds its own copies and does not depend on the captures.
    std::function<QCoro::Task<std::optional<QString>>()> picker = [this, title, initialDirectory]() {
        return openFolder(title, initialDirectory);
    };
    co_return co_await _runVisibleNativePicker<std::optional<QString>>(m_window, m_clock, picker);
}

QCoro::Task<std::optional<KvoPickedFile>> KvoQuickFilePicker::pickAudioFile(QString title) {
    std::function<QCoro::Task<std::optional<KvoPickedFile>>()> picker = [this, title]() {
        return openFile(title, audioNameFilter());
    };
    co_return co_await _runVisibleNativePicker<std::optional<KvoPickedFile>>(m_window, m_clock, picker);
}

QCoro::Task<std::optional<KvoPickedFile>> KvoQuickFilePicker::pickZipFile(QString title) {
    std::function<QCoro::Task<std::optional<KvoPickedFile>>()> picker = [this, title]() {
        return openFile(title, QStringLiteral("ZIP (*.zip)"));
    };
    co_return co_await _runVisibleNativePicker<std::optional<KvoPickedFile>>(m_window, m_clock, picker);
}

QCoro::Task<std::optional<QString>> KvoQuickFilePicker::openFolder(QString title,
                                                                   std::optional<QString> initialDirectory) {
    QVariantMap properties;
    if (!title.isEmpty()) {
        properties.insert(QStringLiteral("title"), title);
    }
    if (initialDirectory && !initialDirectory->isEmpty()) {
        properties.insert(QStringLiteral("currentFolder"), QUrl::fromLocalFile(*initialDirectory));
    }
    const std::optional<QUrl> url = co_await runDialog(QStringLiteral("KvoSystemFolderDialog.qml"),
                                                       QStringLiteral("FolderDialog"), properties);
    // Callers get a path, not a URL, so a folder without a local path counts as no choice.
    if (!url || !url->isLocalFile()) {
        co_return std::nullopt;
    }
    co_return url->toLocalFile();
}

QCoro::Task<std::optional<KvoPickedFile>> KvoQuickFilePicker::openFile(QString title, QString nameFilter) {
    QVariantMap properties{{QStringLiteral("nameFilters"), QStringList{nameFilter}}};
    if (!title.isEmpty()) {
        properties.insert(QStringLiteral("title"), title);
    }
    const std::optional<QUrl> url = co_await runDialog(QStringLiteral("KvoSystemFileDialog.qml"),
                                                       QStringLiteral("FileDialog"), properties);
    if (!url || !url->isLocalFile() || url->toLocalFile().isEmpty()) {
        co_return std::nullopt;
    }
    const QString path = url->toLocalFile();
    co_return KvoPickedFile{path, QFileInfo(path).fileName()};
}

KvoPickerRelay::KvoPickerRelay(std::shared_ptr<KvoDialogOutcome<QUrl>> outcome, QObject* parent)
    : QObject(parent), m_outcome(std::move(outcome)) {}

KvoPickerRelay::~KvoPickerRelay() {
    // This also runs when runDialog() deletes an answered dialog; the pick has taken its value by
    // then.
    m_outcome->complete(std::nullopt);
}

void KvoPickerRelay::finish(const QUrl& chosen) {
    // An empty URL becomes no value, so a closed dialog looks the same to the waiting pick as one
    // that was destroyed.
    m_outcome->complete(chosen.isEmpty() ? std::nullopt : std::optional<QUrl>(chosen));
}

QString kvoBuiltInPickerError(QQmlEngine* engine, const QString& kind) {
    // Qt builds its own picker from this file of QtQuick.Dialogs (present once that module is
    // loaded); compiling it loads all it imports, and nothing is created. A Qt without the file is
    // not second-guessed.
    const QString file =
        QStringLiteral(":/qt-project.org/imports/QtQuick/Dialogs/quickimpl/qml/%1.qml").arg(kind);
    if (!QFile::exists(file)) {
        return QString();
    }
    // QFile takes the resource path as ":/...", while the engine needs a URL; putting "qrc" in
    // front turns the same text into "qrc:/...".
    QQmlComponent probe(engine, QUrl(QStringLiteral("qrc") + file));
    return probe.isError() ? probe.errorString().trimmed() : QString();
}

QCoro::Task<std::optional<QUrl>> KvoQuickFilePicker::runDialog(QString qmlFile, QString builtInKind,
                                                               QVariantMap properties) {
    // m_layer is a QPointer, so a layer that has been deleted reads as null here and the pick ends
    // without a dialog.
    QQmlEngine* engine = m_layer ? qmlEngine(m_layer) : nullptr;
    if (!engine || !m_layer->window()) {
        co_return std::nullopt;
    }
    // A picker that cannot be made is a dismissed pick.
    const auto cannotOpen = [](const QString& error) {
        qWarning().noquote() << QStringLiteral("Dateiauswahl konnte nicht geöffnet werden:") << error;
    };
    // The folder needs its trailing slash: "qrc:/Korvanto/" gives
    // "qrc:/Korvanto/KvoSystemFileDialog.qml", whereas without the slash resolving would replace
    // the last segment.
    QQmlComponent component(engine, m_dialogFolder.resolved(QUrl(qmlFile)));
    // Qt 6.4 crashes when a component that did not load is asked for an object with properties.
    if (!component.isReady()) {
        cannotOpen(component.errorString().trimmed());
        co_return std::nullopt;
    }
    // The cast makes the variant hold a QWindow pointer, the type of the dialog's parentWindow
    // property, instead of a QQuickWindow pointer.
    properties.insert(QStringLiteral("parentWindow"),
                      QVariant::fromValue(static_cast<QWindow*>(m_layer->window())));
    QObject* dialog = component.createWithInitialProperties(properties, qmlContext(m_layer));
    if (!dialog) {
        cannotOpen(component.errorString().trimmed());
        co_return std::nullopt;
    }
    // Where the platform has no picker of its own, Qt builds one when the dialog opens, and one
    // that cannot load crashes there: checked before.
    if (const QString error = kvoBuiltInPickerError(engine, builtInKind); !error.isEmpty()) {
        cannotOpen(error);
        delete dialog;
        co_return std::nullopt;
    }
    // With C++ ownership the QML garbage collector leaves the dialog alone while the coroutine
    // waits for an answer.
    QQmlEngine::setObjectOwnership(dialog, QQmlEngine::CppOwnership);
    dialog->setParent(this);
    const auto outcome = std::make_shared<KvoDialogOutcome<QUrl>>();
    // The relay lives with the dialog: a dialog that goes away unanswered completes with none.
    auto* relay = new KvoPickerRelay(outcome, dialog);
    // The signal is declared in QML and has no C++ member pointer, hence the connection by name.
    // It is made before open() so that no answer can be missed.
    QObject::connect(dialog, SIGNAL(finished(QUrl)), relay, SLOT(finish(QUrl)));
    QMetaObject::invokeMethod(dialog, "open");
    auto waiting = kvoWaitFor(outcome);
    const std::optional<QUrl> chosen = co_await waiting;
    // The coroutine may be resumed from within the dialog's own finished signal, so deleting the
    // dialog directly could destroy the sender while it is still emitting.
    dialog->deleteLater();
    co_return chosen;
}
