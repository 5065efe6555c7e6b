#pragma once

#include "store/kvo_file_picker.h"

#include <QList>

#include <functional>

#include <qcorotask.h>

// A picker that answers at once with what the test set.
class KvoFakeFilePicker final : public KvoFilePicker {
public:
    std::optional<QString> answer; // the folder pickFolder returns
    QString lastTitle;
    std::optional<QString> lastInitial;
    int opened = 0;                    // folder pickers opened
    QList<KvoPickedFile> audioAnswers; // the files pickAudioFile returns, one per call; none when used up
    int audioOpened = 0;
    QList<KvoPickedFile> zipAnswers; // the files pickZipFile returns, one per call; none when used up
    int zipOpened = 0;
    // Runs while a picker is open, before it answers: what happens meanwhile elsewhere.
    std::function<void()> whileOpen;

    QCoro::Task<std::optional<QString>> pickFolder(QString title,
                                                   std::optional<QString> initialDirectory) override {
        ++opened;
        lastTitle = title;
        lastInitial = initialDirectory;
        if (whileOpen) {
            whileOpen();
        }
        co_return std::optional<QString>(answer); // a copy: GCC 12 would move from the member
    }
    QCoro::Task<std::optional<KvoPickedFile>> pickAudioFile(QString title) override {
        ++audioOpened;
        lastTitle = title;
        if (whileOpen) {
            whileOpen();
        }
        if (audioAnswers.isEmpty()) {
            co_return std::nullopt;
        }
        const KvoPickedFile file = audioAnswers.takeFirst();
        co_return file;
    }
    QCoro::Task<std::optional<KvoPickedFile>> pickZipFile(QString title) override {
        ++zipOpened;
        lastTitle = title;
        if (zipAnswers.isEmpty()) {
            co_return std::nullopt;
        }
        const KvoPickedFile file = zipAnswers.takeFirst();
        co_return file;
    }
};
