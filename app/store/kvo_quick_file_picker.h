#pragma once

#include "kvo_file_picker.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>

#include <QUrl>
#include <QVariantMap>

#include <memory>

class KvoClock;
template <typename T> class KvoDialogOutcome;
class KvoMethodChannel;
class QQmlEngine;

// Hands a QML picker's answer (its finished(url) signal; an empty URL when closed) to the waiting pick.
class KvoPickerRelay final : public QObject {
    Q_OBJECT
public:
    KvoPickerRelay(std::shared_ptr<KvoDialogOutcome<QUrl>> outcome, QObject* parent);
    ~KvoPickerRelay() override;

public Q_SLOTS:
    void finish(const QUrl& chosen);

private:
    std::shared_ptr<KvoDialogOutcome<QUrl>> m_outcome;
};

// The system's file and folder pickers of QtQuick.Dialogs, shown over the page's window. Each pick
// leaves fullscreen around the picker (_runVisibleNativePicker over the window channel); a failing
// window call fails the pick.
class KvoQuickFilePicker final : public QObject, public KvoFilePicker {
    Q_OBJECT
public:
    KvoQuickFilePicker(KvoMethodChannel* window, KvoClock& clock, QObject* parent = nullptr);
    ~KvoQuickFilePicker() override;

    // The item whose window and engine the pickers use; without one no picker opens.
    void setDialogLayer(QQuickItem* layer) { m_layer = layer; }
    // Where the pickers' QML files are (qrc:/Korvanto/ unless a test puts them elsewhere).
    void setDialogFolder(const QUrl& folder) { m_dialogFolder = folder; }

    QCoro::Task<std::optional<QString>> pickFolder(QString title,
                                                   std::optional<QString> initialDirectory) override;
    QCoro::Task<std::optional<KvoPickedFile>> pickAudioFile(QString title) override;
    QCoro::Task<std::optional<KvoPickedFile>> pickZipFile(QString title) override;

private:
    // Opens the QML picker of that file with the given properties and completes with its chosen
    // URL, or none when it was closed or could not be made (then one warning says why).
    // builtInKind names Qt's own picker that stands in where the platform has none.
    QCoro::Task<std::optional<QUrl>> runDialog(QString qmlFile, QString builtInKind, QVariantMap properties);
    QCoro::Task<std::optional<QString>> openFolder(QString title, std::optional<QString> initialDirectory);
    QCoro::Task<std::optional<KvoPickedFile>> openFile(QString title, QString nameFilter);

    KvoMethodChannel* m_window;
    KvoClock& m_clock;
    QPointer<QQuickItem> m_layer;
    QUrl m_dialogFolder{QStringLiteral("qrc:/Korvanto/")};
};

// Why Qt's own picker of that kind ("FileDialog", "FolderDialog") cannot be built in this engine,
// empty when it can (or when this Qt has no such picker). Where the platform has no picker of its
// own, Qt builds one in QML when the dialog opens, and a part of it that cannot load (a missing
// QML module) crashes it then. Asked after QtQuick.Dialogs was loaded.
QString kvoBuiltInPickerError(QQmlEngine* engine, const QString& kind);
