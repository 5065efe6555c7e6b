// Makes one track of the runtime folder's built-in library: a count track for the count-track
// folder, or a track of a training folder. The beat is synthesised, the words are spoken by
// espeak-ng's German voice, and the track is written as AAC.
//
//   make_runtime_library <espeak-ng> <file.m4a> count <beats per minute>
//   make_runtime_library <espeak-ng> <file.m4a> interval <work s> <rest s> <rounds> <beats per minute>
//   make_runtime_library <espeak-ng> <file.m4a> updown <phase s> <cycles> <beats per minute>
#include "kvo_audio_file_writer.h"
#include "kvo_spoken_words.h"
#include "kvo_training_recipes.h"

extern "C" {
#include <libavutil/log.h>
}

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>
#include <exception>
#include <optional>

namespace {

constexpr int sampleRate = 44100;
// Mono AAC: a voice over a beat needs little, and the whole library stays a few megabytes.
constexpr int bitRate = 32000;

std::optional<KvoPcm> makeTrack(const QStringList& recipe, KvoSpokenWords& words) {
    QList<int> numbers;
    for (qsizetype i = 1; i < recipe.size(); ++i) {
        bool ok = false;
        const int value = recipe.at(i).toInt(&ok);
        if (!ok || value <= 0) {
            return std::nullopt;
        }
        numbers.append(value);
    }
    const QString& kind = recipe.value(0);
    if (kind == QLatin1String("count") && numbers.size() == 1) {
        return kvoCountTrack(numbers[0], words, sampleRate);
    }
    if (kind == QLatin1String("interval") && numbers.size() == 4) {
        return kvoIntervalTrack(numbers[0], numbers[1], numbers[2], numbers[3], words, sampleRate);
    }
    if (kind == QLatin1String("updown") && numbers.size() == 3) {
        return kvoUpDownTrack(numbers[0], numbers[1], numbers[2], words, sampleRate);
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The encoder's statistics are no news in a build log; its warnings and errors still show.
    av_log_set_level(AV_LOG_WARNING);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 4) {
        std::fprintf(stderr, "usage: make_runtime_library <espeak-ng> <file.m4a> count|interval|updown "
                             "<numbers...>\n");
        return 2;
    }
    const QString output = arguments.at(2);
    try {
        KvoSpokenWords words(arguments.at(1), sampleRate);
        const std::optional<KvoPcm> track = makeTrack(arguments.mid(3), words);
        if (!track) {
            std::fprintf(stderr, "make_runtime_library: unknown recipe: %s\n",
                         qPrintable(arguments.mid(3).join(QLatin1Char(' '))));
            return 2;
        }
        QDir().mkpath(QFileInfo(output).absolutePath());
        const QString error = kvoWriteAudioFile(output, *track, bitRate);
        if (!error.isEmpty()) {
            QFile::remove(output);
            std::fprintf(stderr, "make_runtime_library: cannot write %s: %s\n", qPrintable(output),
                         qPrintable(error));
            return 1;
        }
    } catch (const std::exception& error) {
        QFile::remove(output);
        std::fprintf(stderr, "make_runtime_library: %s\n", error.what());
        return 1;
    }
    return 0;
}
