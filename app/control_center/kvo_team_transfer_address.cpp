/*
 * Builds the address and QR payload a sender offers, and turns scanned or typed text back into a
 * download address on the receiving side. The two directions must agree on the JSON key "url", the
 * path /api/team_package and the query of repeated teamId items. The receiving side rebuilds the
 * address from its parts instead of passing the text on, so whatever path was typed is replaced.
 */
#include "kvo_team_transfer_address.h"

#include "util/kvo_json.h"

#include <QSet>

namespace {

// The address text inside a scanned JSON object, or the text itself.
std::optional<QString> transferAddressText(const QString& trimmed) {
    const KvoJsonResult parsed = kvoParseJson(trimmed.toUtf8());
    // Plain addresses usually fail to parse as JSON, and a bare number parses but is no object.
    // Both are passed on as they are.
    if (!parsed.ok() || !parsed.value->is_object()) {
        return trimmed;
    }
    const KvoJson& object = *parsed.value;
    const auto text = [&object](const char* key) -> QString {
        const auto found = object.find(key);
        // A value that is missing, not a string or blank comes back empty, so the checks below
        // treat these cases alike.
        return found != object.end() && found->is_string() ? kvoFromUtf8(found->get<std::string>()).trimmed()
                                                           : QString();
    };
    if (text("type") == QLatin1String("korvanto-team-receiver")) {
        return std::nullopt;
    }
    if (const QString url = text("url"); !url.isEmpty()) {
        return url;
    }
    if (object.contains("target")) {
        if (const QString target = text("target"); !target.isEmpty()) {
            return target;
        }
    }
    return trimmed;
}

} // namespace

std::optional<QUrl> normalizeTeamPackageSourceUri(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    const std::optional<QString> addressText = transferAddressText(trimmed);
    if (!addressText) {
        return std::nullopt;
    }
    QString joined;
    for (const QChar c : *addressText) {
        if (!c.isSpace()) {
            joined.append(c);
        }
    }
    if (!joined.startsWith(QLatin1String("http://")) && !joined.startsWith(QLatin1String("https://"))) {
        // Without a scheme in front, QUrl would read "studio:9000" as scheme "studio" with path
        // "9000" and find no host.
        joined.prepend(QLatin1String("http://"));
    }
    const QUrl parsed(joined, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty()) {
        return std::nullopt;
    }
    QUrl result;
    result.setScheme(parsed.scheme().isEmpty() ? QStringLiteral("http") : parsed.scheme());
    result.setHost(parsed.host());
    result.setPort(parsed.port(8000));
    result.setPath(QStringLiteral("/api/team_package"));
    if (parsed.hasQuery() && !parsed.query().isEmpty()) {
        // The query is carried over in encoded form, so an escaped "&" inside an id (%26) does not
        // turn into a separator.
        result.setQuery(parsed.query(QUrl::FullyEncoded), QUrl::StrictMode);
    }
    return result;
}

QStringList kvoTeamTransferIds(const QStringList& ids) {
    QStringList result;
    for (const QString& id : ids) {
        const QString trimmed = id.trimmed();
        if (!trimmed.isEmpty() && !result.contains(trimmed)) {
            result.append(trimmed);
        }
    }
    return result;
}

QUrl kvoTeamPackageAddress(const QString& hostUrl, const QStringList& selectedIds,
                           const QStringList& libraryIds) {
    QString base = hostUrl;
    // One trailing slash is dropped so that the path does not begin with "//".
    if (base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    QUrl address(base + QStringLiteral("/api/team_package"));
    const QSet<QString> selected(selectedIds.cbegin(), selectedIds.cend());
    const QSet<QString> library(libraryIds.cbegin(), libraryIds.cend());
    // Compared as sets, so order plays no part: "b, a" out of a library "a, b" gives no query. Out
    // of "a, b, c" it gives teamId=b&teamId=a.
    if (selected != library) {
        QStringList items;
        for (const QString& id : selectedIds) {
            items.append(QStringLiteral("teamId=") + QString::fromLatin1(QUrl::toPercentEncoding(id)));
        }
        address.setQuery(items.join(QLatin1Char('&')), QUrl::StrictMode);
    }
    return address;
}

QString kvoTeamSenderPayload(const QUrl& address, const QString& hostName, int teamCount) {
    const KvoJson payload = {{"type", "korvanto-team-sender"},
                             {"version", 1},
                             {"url", kvoToUtf8(address.toString(QUrl::FullyEncoded))},
                             {"hostName", kvoToUtf8(hostName)},
                             {"teamCount", teamCount}};
    return QString::fromUtf8(kvoJsonCompact(payload));
}
