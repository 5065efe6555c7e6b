#include "kvo_json.h"

#include <QFile>

#include <cmath>

namespace {

// The parser turns 1e400 into infinity; such a document is not readable data.
bool containsNonFinite(const KvoJson& value) {
    if (value.is_number_float()) {
        return !std::isfinite(value.get<double>());
    }
    if (value.is_structured()) {
        for (const auto& item : value) {
            if (containsNonFinite(item)) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

KvoJsonResult kvoParseJson(const QByteArray& bytes) {
    KvoJsonResult result;
    KvoJson parsed = KvoJson::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (parsed.is_discarded()) {
        result.error = QStringLiteral("ungültiges JSON");
        return result;
    }
    if (containsNonFinite(parsed)) {
        result.error = QStringLiteral("JSON enthält eine nicht endliche Zahl");
        return result;
    }
    result.value = std::move(parsed);
    return result;
}

KvoJsonResult kvoReadJsonFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        KvoJsonResult result;
        result.error = file.errorString();
        return result;
    }
    return kvoParseJson(file.readAll());
}

QByteArray kvoJsonCompact(const KvoJson& value) {
    const std::string text = value.dump(-1, ' ', false, KvoJson::error_handler_t::replace);
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

QByteArray kvoJsonIndented(const KvoJson& value) {
    const std::string text = value.dump(2, ' ', false, KvoJson::error_handler_t::replace);
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}
