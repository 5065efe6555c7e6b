/*
 * Turns the backend's JSON into the account's value types and joins them into one snapshot. The
 * field readers answer a missing or oddly shaped value with a fallback, so one bad field does not
 * spoil a whole load. Member rows are first grouped by club; that hash then goes into the
 * signed-in snapshot together with the user, profile and workspace rows, where each club gets its
 * sorted member list. When those rows could not be read, a reduced snapshot is made from the user
 * object alone. The functions keep no state between calls.
 */
#include "kvo_account_records.h"

#include <algorithm>

namespace {

// The position in the list is the rank: owner 0 to viewer 4. An unknown role gets 5, the list's
// size, and so sorts behind viewer. The match is case-sensitive.
int accountRoleRank(const QString& role) {
    static const QStringList order{QStringLiteral("owner"), QStringLiteral("admin"),
                                   QStringLiteral("trainer"), QStringLiteral("technician"),
                                   QStringLiteral("viewer")};
    const qsizetype index = order.indexOf(role);
    return index < 0 ? static_cast<int>(order.size()) : static_cast<int>(index);
}

// Strings are taken without their JSON quotes; a number, array or object becomes its compact JSON,
// so 42 reads as "42".
QString accountJsonText(const KvoJson& value) {
    if (value.is_string()) {
        return kvoFromUtf8(value.get<std::string>());
    }
    if (value.is_boolean()) {
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    }
    return QString::fromUtf8(kvoJsonCompact(value));
}

// The pointer refers into `object` and is valid only while that lives unchanged. A key holding
// null gives a pointer to that null, not nullptr, so callers have to test for both.
const KvoJson* accountField(const KvoJson& object, const char* key) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

const QString kvoFallbackWorkspaceName = QStringLiteral("Korvanto Konto");
const QString kvoFallbackRole = QStringLiteral("viewer");

} // namespace

bool KvoWorkspaceMember::isAdministration() const {
    return role == QLatin1String("owner") || role == QLatin1String("admin");
}

KvoWorkspace KvoWorkspace::withMembers(QList<KvoWorkspaceMember> list) const {
    KvoWorkspace copy = *this;
    copy.members = std::move(list);
    return copy;
}

KvoAccountSnapshot KvoAccountSnapshot::signedOut() {
    return {};
}

KvoAccountSnapshot KvoAccountSnapshot::unavailable(const QString& message) {
    KvoAccountSnapshot snapshot;
    snapshot.state = KvoAccountState::unavailable;
    snapshot.message = message;
    return snapshot;
}

QString kvoAccountReadText(const KvoJson* value, const QString& fallback) {
    if (!value || value->is_null()) {
        return fallback;
    }
    // Trimming comes before the empty test, so a value of blanks alone also gives the fallback.
    const QString text = accountJsonText(*value).trimmed();
    return text.isEmpty() ? fallback : text;
}

QString kvoAccountReadField(const KvoJson& object, const char* key, const QString& fallback) {
    return kvoAccountReadText(accountField(object, key), fallback);
}

KvoWorkspace kvoWorkspaceFromMap(const KvoJson& row) {
    KvoWorkspace workspace;
    workspace.id = kvoAccountReadField(row, "workspace_id", {});
    workspace.name = kvoAccountReadField(row, "name", kvoFallbackWorkspaceName);
    const KvoJson* kind = accountField(row, "kind");
    // The type is tested first because reading a non-string as std::string throws. Anything but
    // exactly "club" becomes a personal workspace, which gets no member list later.
    workspace.kind = kind && kind->is_string() && kind->get<std::string>() == "club"
                         ? KvoWorkspaceKind::club
                         : KvoWorkspaceKind::personal;
    workspace.role = kvoAccountReadField(row, "role", kvoFallbackRole);
    return workspace;
}

KvoWorkspaceMember kvoWorkspaceMemberFromMap(const KvoJson& row) {
    KvoWorkspaceMember member;
    member.email = kvoAccountReadField(row, "email", {});
    member.userId = kvoAccountReadField(row, "user_id", {});
    // Without a display name the part before the @ is shown: "coach@club" gives "coach".
    const QString nameFallback = member.email.isEmpty() ? QStringLiteral("Korvanto Zugang")
                                                        : member.email.section(QLatin1Char('@'), 0, 0);
    member.displayName = kvoAccountReadField(row, "display_name", nameFallback);
    member.role = kvoAccountReadField(row, "role", kvoFallbackRole);
    return member;
}

bool kvoWorkspaceMemberBefore(const KvoWorkspaceMember& a, const KvoWorkspaceMember& b) {
    const int rankA = accountRoleRank(a.role);
    const int rankB = accountRoleRank(b.role);
    if (rankA != rankB) {
        return rankA < rankB;
    }
    // Members equal in rank and lower-cased name compare false both ways, as a sort's ordering
    // requires; a stable sort then leaves them in row order.
    return a.displayName.toLower() < b.displayName.toLower();
}

QString kvoDisplayNameFromUser(const KvoJson& user) {
    const QString email = kvoAccountReadField(user, "email", {});
    const QString fallback = email.isEmpty() ? QStringLiteral("Korvanto Account") : email;
    const KvoJson* metadata = accountField(user, "user_metadata");
    if (!metadata || !metadata->is_object()) {
        return fallback;
    }
    const KvoJson* name = accountField(*metadata, "display_name");
    // full_name is tried only when display_name is missing or null. A display_name that is present
    // but blank goes straight to the fallback.
    if (!name || name->is_null()) {
        name = accountField(*metadata, "full_name");
    }
    return kvoAccountReadText(name, fallback);
}

QStringList kvoLinkedProviders(const KvoJson& user) {
    QStringList providers;
    const KvoJson* identities = accountField(user, "identities");
    if (!identities || !identities->is_array()) {
        return providers;
    }
    for (const KvoJson& identity : *identities) {
        const QString provider = kvoAccountReadField(identity, "provider", {});
        // The first occurrence fixes the place: google, email, google gives google, email.
        if (!provider.isEmpty() && !providers.contains(provider)) {
            providers << provider;
        }
    }
    return providers;
}

QHash<QString, QList<KvoWorkspaceMember>> kvoClubMembersFromRows(const KvoJson& rows) {
    QHash<QString, QList<KvoWorkspaceMember>> members;
    if (!rows.is_array()) {
        return members;
    }
    for (const KvoJson& row : rows) {
        if (!row.is_object()) {
            continue;
        }
        const QString workspaceId = kvoAccountReadField(row, "workspace_id", {});
        const QString userId = kvoAccountReadField(row, "user_id", {});
        if (workspaceId.isEmpty() || userId.isEmpty()) {
            continue;
        }
        // The index operator creates the club's empty list at its first row; later rows of the
        // same club append to it.
        members[workspaceId].append(kvoWorkspaceMemberFromMap(row));
    }
    return members;
}

KvoAccountSnapshot kvoSignedInSnapshot(const KvoJson& user, const KvoJson& profile,
                                       const KvoJson& workspaceRows,
                                       const QHash<QString, QList<KvoWorkspaceMember>>& clubMembers) {
    const QString userId = kvoAccountReadField(user, "id", {});
    const QString email = kvoAccountReadField(user, "email", {});
    // The profile's name wins; behind it come the user's metadata name, the e-mail and the fixed
    // text, in that order.
    const QString displayName = kvoAccountReadField(profile, "display_name", kvoDisplayNameFromUser(user));
    KvoAccountSnapshot snapshot;
    snapshot.state = KvoAccountState::signedIn;
    snapshot.userId = userId;
    snapshot.email = email;
    snapshot.displayName = displayName;
    if (workspaceRows.is_array()) {
        for (const KvoJson& row : workspaceRows) {
            KvoWorkspace workspace = kvoWorkspaceFromMap(row);
            if (workspace.kind == KvoWorkspaceKind::club) {
                // value() gives a copy, or an empty list for an unknown club, so the caller's hash
                // stays unchanged by the append and sort below.
                QList<KvoWorkspaceMember> members = clubMembers.value(workspace.id);
                const bool listed =
                    std::any_of(members.cbegin(), members.cend(),
                                [&](const KvoWorkspaceMember& m) { return m.userId == userId; });
                // This also covers a failed member read: with an empty hash each club still lists
                // the user, with the role from the workspace row.
                if (!listed) {
                    // The values follow the struct's field order: id, name, e-mail, role. All four
                    // are QString, so reordering the fields would swap them without a compile
                    // error.
                    members.append({userId, displayName, email, workspace.role});
                }
                // Sorting comes after the append, so an added user lands at the place of their
                // role instead of last.
                std::stable_sort(members.begin(), members.end(), kvoWorkspaceMemberBefore);
                workspace = workspace.withMembers(std::move(members));
            }
            snapshot.workspaces.append(std::move(workspace));
        }
    }
    snapshot.linkedProviders = kvoLinkedProviders(user);
    return snapshot;
}

// The state stays signedIn, so code that looks only at the state treats this as a normal session;
// `offline` marks the difference. Workspaces and linked providers stay empty.
KvoAccountSnapshot kvoOfflineSnapshot(const KvoJson& user) {
    KvoAccountSnapshot snapshot;
    snapshot.state = KvoAccountState::signedIn;
    snapshot.userId = kvoAccountReadField(user, "id", {});
    snapshot.email = kvoAccountReadField(user, "email", {});
    snapshot.displayName = kvoDisplayNameFromUser(user);
    snapshot.offline = true;
    snapshot.message = QStringLiteral("Account-Daten sind momentan nicht erreichbar.");
    return snapshot;
}

QString kvoClubMemberRoleLabel(const QString& role) {
    if (role == QLatin1String("admin")) {
        return QStringLiteral("Admin");
    }
    if (role == QLatin1String("technician")) {
        return QStringLiteral("Techniker");
    }
    if (role == QLatin1String("viewer")) {
        return QStringLiteral("Lesezugang");
    }
    // Any role not matched above ends here, "trainer" included.
    return QStringLiteral("Coach");
}
