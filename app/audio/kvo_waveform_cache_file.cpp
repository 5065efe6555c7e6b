/*
 * Keeps analysed waveforms and their spectrum in JSON files, one per cache path, and derives the
 * key that ties an entry to one state of an audio file. Writing goes through a temporary file, so
 * the reader never meets a half-written entry under the final name. Reading checks each field
 * before it fills a result and deletes files it finds damaged, so that they can be built again.
 * The functions share no state in memory; the file system is the only thing that connects them.
 */
#include "kvo_waveform_cache_file.h"

#include "util/kvo_json.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <limits>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The system's name in the cache key, so that a cache folder shared between systems never mixes
// their decoders' results.
QLatin1String systemName() {
#if defined(Q_OS_WIN)
    return QLatin1String("windows");
#elif defined(Q_OS_MACOS)
    return QLatin1String("macos");
#else
    return QLatin1String("linux");
#endif
}

// The result of the removal is dropped: callers are already on a failure path and return their own
// failure whether or not the file could be deleted.
void removeQuietly(const QString& path) {
    QFile::remove(path);
}

// A whole number of a cache file: absent or null is 0, a number is truncated; anything else (or a
// number beyond the integer range) is damage.
std::optional<int> readCount(const KvoJson& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return 0;
    }
    if (!it->is_number()) {
        return std::nullopt;
    }
    // Truncation comes before the range check, so 12.9 gives 12 and 2147483647.5 still fits as
    // 2147483647.
    const double value = std::trunc(it->get<double>());
    // The check must precede the cast, because converting a double outside the int range is
    // undefined behaviour in C++; 3e9 ends here. Written as a negated "inside the range", it also
    // turns away NaN, for which every comparison is false.
    if (!(value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max())) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

} // namespace

// Looks at the file's metadata only and never opens it, so a key costs little even for a long
// recording.
std::optional<KvoWaveformSourceFile> kvoWaveformSourceFor(const QString& path) {
    const QString trimmed = path.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    const QFileInfo info(trimmed);
    if (!info.isFile() || info.size() <= 0) {
        return std::nullopt;
    }
    const QDateTime modified = info.lastModified();
    if (!modified.isValid()) {
        return std::nullopt;
    }
    KvoWaveformSourceFile source;
    // cleanPath works on the text alone: "/music/x/../a.mp3" and "/music/a.mp3" give the same path
    // and key, while a symbolic link keeps its own path and so its own key.
    source.absolutePath = QDir::cleanPath(info.absoluteFilePath());
    // Size and modification time are part of the text, so an edited file gets a new key and its
    // earlier entry no longer matches. Changing the order or form of these fields changes the keys
    // and leaves existing entries unused.
    const QString text = QStringLiteral("4|%1|%2|%3|%4|%5")
                             .arg(source.absolutePath)
                             .arg(info.size())
                             .arg(modified.toMSecsSinceEpoch())
                             .arg(kvoWaveformPointCount)
                             .arg(systemName());
    source.key =
        QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
    return source;
}

std::optional<QList<double>> kvoSanitizeWaveform(const QList<double>& values) {
    if (values.size() != kvoWaveformPointCount) {
        return std::nullopt;
    }
    QList<double> clean;
    clean.reserve(values.size());
    for (double value : values) {
        // The finite test has to come first: clamp would hand NaN back unchanged and turn positive
        // infinity into 1, a full peak, where 0 is wanted. So 1.7 becomes 1, -0.2 becomes 0 and
        // NaN becomes 0.
        clean.append(std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0);
    }
    return clean;
}

// Checks run from the outside in: file, JSON, waveform, spectrum, counts. Nothing is returned
// until all have passed, so a caller gets either a complete analysis or none.
std::optional<KvoCachedAudioAnalysis> kvoReadWaveformCacheFile(const QString& filePath) {
    QFile file(filePath);
    if (!file.exists()) {
        return std::nullopt;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        removeQuietly(filePath);
        return std::nullopt;
    }
    const KvoJsonResult parsed = kvoParseJson(file.readAll());
    file.close();
    if (!parsed.ok()) {
        removeQuietly(filePath);
        return std::nullopt;
    }
    const KvoJson& document = *parsed.value;
    if (!document.is_object()) {
        return std::nullopt;
    }

    QList<double> numbers;
    if (const auto waveform = document.find("waveform"); waveform != document.end()) {
        if (!waveform->is_array()) {
            removeQuietly(filePath);
            return std::nullopt;
        }
        for (const KvoJson& item : *waveform) {
            // Items that are not numbers are skipped, not replaced by 0. An array of 8192 items
            // with one null leaves 8191 numbers, and the length check below then rejects it.
            if (item.is_number()) {
                numbers.append(item.get<double>());
            }
        }
    }
    // A missing waveform arrives here as an empty list and fails the same length check; in both
    // cases the file is kept.
    std::optional<QList<double>> waveform = kvoSanitizeWaveform(numbers);
    if (!waveform) {
        return std::nullopt;
    }

    KvoCachedAudioAnalysis analysis;
    analysis.waveform = std::move(*waveform);
    // A spectrum that is absent, not a string or empty leaves analysis.spectrum as it was
    // constructed, and the waveform is still used.
    if (const auto spectrum = document.find("spectrum");
        spectrum != document.end() && spectrum->is_string() && !spectrum->get<std::string>().empty()) {
        const std::string& text = spectrum->get_ref<const std::string&>();
        // Without the abort option Qt skips invalid characters and returns shortened bytes as if
        // they were good; with it, the damage shows as a failed result.
        const auto decoded = QByteArray::fromBase64Encoding(
            QByteArray(text.data(), static_cast<qsizetype>(text.size())),
            QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) {
            removeQuietly(filePath);
            return std::nullopt;
        }
        analysis.spectrum = *decoded;
    }
    // Both counts are 0 when their fields are absent, so a file holding only a waveform is still
    // accepted.
    const std::optional<int> bandCount = readCount(document, "spectrumBandCount");
    const std::optional<int> intervalMs = readCount(document, "spectrumIntervalMs");
    if (!bandCount || !intervalMs) {
        removeQuietly(filePath);
        return std::nullopt;
    }
    analysis.spectrumBandCount = *bandCount;
    analysis.spectrumIntervalMs = *intervalMs;
    return analysis;
}

// Walks down from the root and makes one level at a time: "/a/b" tries "/a", then "/a/b". Folders
// that already exist keep their permissions; 0700 applies just to those created here.
bool kvoMakePrivateFolder(const QString& folder) {
    const QString clean = QDir::cleanPath(QDir(folder).absolutePath());
    const QStringList parts = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current;
    for (const QString& part : parts) {
        current += QLatin1Char('/') + part;
        const QByteArray native = QFile::encodeName(current);
        // errno is read directly after the failed call, before another call can overwrite it.
        // EEXIST is the normal case for the upper levels.
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
    }
    // EEXIST is also reported when a plain file has the name, so the final path is checked to be a
    // folder.
    return QFileInfo(clean).isDir();
}

bool kvoWriteWaveformCacheFile(const QString& filePath, const KvoCachedAudioAnalysis& analysis) {
    if (!kvoMakePrivateFolder(QFileInfo(filePath).absolutePath())) {
        return false;
    }
    KvoJson document = KvoJson::object();
    KvoJson waveform = KvoJson::array();
    for (double value : analysis.waveform) {
        waveform.push_back(value);
    }
    document["waveform"] = std::move(waveform);
    if (analysis.hasSpectrum()) {
        document["spectrum"] = analysis.spectrum->toBase64().toStdString();
    }
    document["spectrumBandCount"] = analysis.spectrumBandCount;
    document["spectrumIntervalMs"] = analysis.spectrumIntervalMs;

    // The temporary file sits beside its target because rename() works only within one file
    // system.
    const QString temporary = filePath + QStringLiteral(".tmp");
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    const QByteArray text = kvoJsonCompact(document);
    // The order matters: write may leave bytes in QFile's buffer, flush hands them to the system,
    // and fsync asks for them to reach the disk. Renaming before that could leave an incomplete
    // file under the final name after a power loss. A short write stops the chain at once.
    const bool written = file.write(text) == text.size() && file.flush() && ::fsync(file.handle()) == 0;
    file.close();
    // rename() replaces the old file in one step: a reader sees the old file or the new one.
    if (!written ||
        std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(filePath).constData()) != 0) {
        removeQuietly(temporary);
        return false;
    }
    return true;
}
