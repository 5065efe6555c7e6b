#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// The address a receiving host downloads a package from, made of what was scanned or typed: a
// sender's QR payload, a package address, a team link, a bare host or "host:port". Whitespace is
// dropped anywhere; http unless https is given; port 8000 unless one is given; the path is always
// /api/team_package; the query stays (repeated keys too); user info and fragment go. None for an
// empty text, a receiver's payload, or a text without a host.
std::optional<QUrl> normalizeTeamPackageSourceUri(const QString& text);

// The given ids trimmed, without blanks and repeats, in their order.
QStringList kvoTeamTransferIds(const QStringList& ids);

// The package address of the sender: its base address with /api/team_package, and one "teamId"
// per selected id in selection order unless the selection is the whole library (as a set).
QUrl kvoTeamPackageAddress(const QString& hostUrl, const QStringList& selectedIds,
                           const QStringList& libraryIds);

// The sender's QR payload: compact JSON of type, version, url, hostName and teamCount, in that order.
QString kvoTeamSenderPayload(const QUrl& address, const QString& hostName, int teamCount);
