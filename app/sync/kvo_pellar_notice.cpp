/*
 * Turns the stored offer and notice maps into the German texts of the Pellar dialogs and works out
 * how many matters are still open. Nothing here keeps state: each function reads fields with
 * kvoField and kvoReadText and builds its result anew. Names out of an offer pass through
 * pellarOfferText before they enter a sentence. Counting and marking are tied together by the
 * "shown" field, since kvoMarkPellarInfoNoticesShown sets what kvoPellarPendingCount reads.
 */
#include "kvo_pellar_notice.h"

#include "model/kvo_incoming_team.h"
#include "util/kvo_lenient.h"

namespace {

// A missing notice reads as empty text, so the title and message functions need one isEmpty check
// to cover both a missing notice and an empty field.
QString pellarNoticeField(const std::optional<KvoJson>& notice, const char* key) {
    return notice ? kvoReadText(kvoField(*notice, key)) : QString();
}

// A text of an offer as the peer sent it (team, file or program name), cleaned for display.
QString pellarOfferText(const KvoJson& offer, const char* key) {
    return kvoCleanIncomingTeamText(kvoReadText(kvoField(offer, key)));
}

} // namespace

QString kvoPellarSongLabel(const KvoJson& offer) {
    const QString slot = kvoReadText(kvoField(offer, "slot"));
    // Only the prefix is tested, so whatever follows the colon does not change the label. The
    // slots below must match whole: "main" gives "Hauptlied", while "main2" would fall through to
    // "Einspieler".
    if (slot.startsWith(QLatin1String("program:"))) {
        const QString name = pellarOfferText(offer, "displayName");
        // A name that is empty after cleaning drops the quotation marks too, so the label never
        // shows an empty pair.
        return name.isEmpty() ? QStringLiteral("Hauptprogramm")
                              : QStringLiteral("Hauptprogramm „") + name + QStringLiteral("“");
    }
    if (slot == QLatin1String("main")) {
        return QStringLiteral("Hauptlied");
    }
    if (slot == QLatin1String("cadenzo")) {
        return QStringLiteral("Cadenzo-Lied");
    }
    // Every slot that matched nothing above gets this label; an unknown slot is therefore still
    // listed, not rejected.
    return QStringLiteral("Einspieler");
}

// Wording depends on count == 1: one offer gives "Andere Liedversion verfügbar" and "Neuere
// Version übernehmen", three give "3 Liedänderungen verfügbar" and "Alle Änderungen übernehmen".
// An empty list would take the plural form with 0; _showPellarSongOffers returns before that can
// happen.
KvoPellarSongOfferContent kvoPellarSongOfferContent(const std::vector<KvoJson>& offers,
                                                    const std::vector<int>& sourceCounts) {
    const int count = static_cast<int>(offers.size());
    KvoPellarSongOfferContent content;
    content.title = count == 1 ? QStringLiteral("Andere Liedversion verfügbar")
                               : QString::number(count) + QStringLiteral(" Liedänderungen verfügbar");
    content.intro = QStringLiteral("Diese Dateien unterscheiden sich inhaltlich von den lokalen Versionen:");
    // Both lists gain exactly one entry per pass, so the same index names the same offer in
    // firstLines and secondLines. The dialog state pairs its rows by that index.
    for (std::size_t i = 0; i < offers.size(); ++i) {
        const KvoJson& offer = offers[i];
        // sourceCounts may be shorter than offers; an offer without a count is shown with "0
        // Quellen" instead of reading past the end.
        const int sources = i < sourceCounts.size() ? sourceCounts[i] : 0;
        content.firstLines << QStringLiteral("• ") + pellarOfferText(offer, "teamName") +
                                  QStringLiteral(" · ") + kvoPellarSongLabel(offer);
        content.secondLines << QStringLiteral("  ") + pellarOfferText(offer, "fileName") +
                                   QStringLiteral(" von ") + QString::number(sources) +
                                   (sources == 1 ? QStringLiteral(" Quelle") : QStringLiteral(" Quellen"));
    }
    content.laterLabel = QStringLiteral("Später (10 Min.)");
    content.keepLabel = QStringLiteral("Eigene Versionen behalten");
    content.acceptLabel = count == 1 ? QStringLiteral("Neuere Version übernehmen")
                                     : QStringLiteral("Alle Änderungen übernehmen");
    return content;
}

// Every choice but Accept gets the wording for kept versions, so a caller has to deal with Later
// before it asks for a summary. With Accept, a count of 1 gives "1 neuere Liedversion wurde
// übernommen." and a count of 3 gives "3 neuere Liedversionen wurden übernommen."
KvoPellarSongSummary kvoPellarSongSummary(KvoPellarSongChoice choice, int count) {
    const bool one = count == 1;
    const QString n = QString::number(count);
    QString title;
    QString message;
    QString success;
    if (choice == KvoPellarSongChoice::Accept) {
        title = QStringLiteral("Neuere Lieder übernommen");
        message = n + QStringLiteral(" neuere Lied") +
                  (one ? QStringLiteral("version wurde") : QStringLiteral("versionen wurden")) +
                  QStringLiteral(" übernommen.");
        success = n + QStringLiteral(" neuere Lied") +
                  (one ? QStringLiteral("version") : QStringLiteral("versionen")) +
                  QStringLiteral(" übernommen");
    } else {
        title = QStringLiteral("Eigene Liedversionen behalten");
        message = n + QStringLiteral(" angebotene Lied") +
                  (one ? QStringLiteral("version wurde") : QStringLiteral("versionen wurden")) +
                  QStringLiteral(" nicht übernommen.");
        // Unlike the accept text, this one carries no number: "Eigene Liedversion behalten" for
        // one, "Eigene Liedversionen behalten" otherwise.
        success = QStringLiteral("Eigene Liedversion") + (one ? QString() : QStringLiteral("en")) +
                  QStringLiteral(" behalten");
    }
    // The notice is stored as JSON and needs UTF-8 text, while the success text stays a QString
    // for direct display.
    return {KvoJson{{"kind", "info"}, {"title", kvoToUtf8(title)}, {"message", kvoToUtf8(message)}}, success};
}

KvoJson kvoPellarSongDecisionNotice(const KvoJson& offer, bool accepted) {
    const QString fileName = pellarOfferText(offer, "fileName");
    const QString teamName = pellarOfferText(offer, "teamName");
    if (accepted) {
        return KvoJson{{"kind", "info"},
                       {"title", "Lied übernommen"},
                       {"message", kvoToUtf8(QStringLiteral("„") + fileName + QStringLiteral("“ für „") +
                                             teamName + QStringLiteral("“ wurde übernommen."))}};
    }
    return KvoJson{{"kind", "info"},
                   {"title", "Eigene Version behalten"},
                   {"message", kvoToUtf8(QStringLiteral("Die angebotene Version von „") + fileName +
                                         QStringLiteral("“ wurde nicht übernommen."))}};
}

QString kvoPellarNoticeTitle(const std::optional<KvoJson>& notice) {
    const QString title = pellarNoticeField(notice, "title");
    return title.isEmpty() ? QStringLiteral("Synchronisierung") : title;
}

QString kvoPellarNoticeMessage(const std::optional<KvoJson>& notice) {
    const QString message = pellarNoticeField(notice, "message");
    return message.isEmpty() ? QStringLiteral("Die Meldung wurde bereits bearbeitet.") : message;
}

// A notice counts until its "shown" field reads as true, with false as the fallback. One cut
// conflict, two offers and three notices of which one was shown give 1 + 2 + 2 = 5.
int kvoPellarPendingCount(std::size_t cutConflicts, std::size_t songOffers,
                          const std::vector<KvoJson>& infoNotices) {
    std::size_t unseen = 0;
    for (const KvoJson& notice : infoNotices) {
        if (!kvoReadBool(kvoField(notice, "shown"), false)) {
            ++unseen;
        }
    }
    return static_cast<int>(cutConflicts + songOffers + unseen);
}

void kvoMarkPellarInfoNoticesShown(std::vector<KvoJson>& infoNotices) {
    for (KvoJson& notice : infoNotices) {
        // Only an object can take the key, so an entry of another type is left as it is.
        if (notice.is_object()) {
            notice["shown"] = true;
        }
    }
}
