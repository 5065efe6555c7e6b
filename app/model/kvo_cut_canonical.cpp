#include "kvo_cut_canonical.h"

#include "util/kvo_base36.h"
#include "util/kvo_canonical_json.h"
#include "util/kvo_fnv.h"

#include <cmath>

KvoJson kvoCutTimeJson(std::optional<double> seconds) {
    // Records never hold non-finite times; should one appear, it is hashed as absent.
    return seconds && std::isfinite(*seconds) ? KvoJson(*seconds) : KvoJson(nullptr);
}

QString kvoCutHashBase36(const KvoJson& list) {
    const QByteArray text = kvoCanonicalJson(list).value_or(QByteArray());
    return kvoBase36(static_cast<std::uint64_t>(kvoFnv1a32(QByteArrayView(text))));
}

QString kvoCutCanonicalText(const KvoJson& list) {
    return QString::fromUtf8(kvoCanonicalJson(list).value_or(QByteArray()));
}
