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

    QCoro::Task<std::optional<QString>> pickFolder(QString title,
                                                   std::optional<QString> initialDirectory) override;
    QCoro::Task<std::optional<KvoPickedFile>> pickAudioFile(QString title) override;

private:
    // Opens the QML picker of that file with the given properties and completes with its chosen
    // URL, or none when it was closed.
    QCoro::Task<std::optional<QUrl>> runDialog(QString qmlFile, QVariantMap properties);
    QCoro::Task<std::optional<QString>> openFolder(QString title, std::optional<QString> initialDirectory);
    QCoro::Task<std::optional<KvoPickedFile>> openAudioFile(QString title);

    KvoMethodChannel* m_window;
    KvoClock& m_clock;
    QPointer<QQuickItem> m_layer;
};
