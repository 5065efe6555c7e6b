#pragma once

#include "util/kvo_json.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The texts of the Pellar notice and song-offer dialogs (German only) and the rules of the
// pending count. Pure functions over the stored JSON maps. The names an offer carries come from a
// peer: they are cleaned like a peer's team texts (kvoCleanIncomingTeamText) wherever they are shown.

// The slot's name in the offer dialog: "Hauptprogramm „<name>“", "Hauptlied", "Cadenzo-Lied" or
// "Einspieler".
QString kvoPellarSongLabel(const KvoJson& offer);

// The offer dialog's content for the offers in list order; sourceCounts[i] is the number of
// sources of offers[i].
struct KvoPellarSongOfferContent {
    QString title;
    QString intro;
    // Per offer: "• <team> · <label>" and "  <file> von <k> Quelle[n]".
    QStringList firstLines;
    QStringList secondLines;
    QString laterLabel;
    QString keepLabel;
    QString acceptLabel;
};
KvoPellarSongOfferContent kvoPellarSongOfferContent(const std::vector<KvoJson>& offers,
                                                    const std::vector<int>& sourceCounts);

// The choice of the offer dialog.
enum class KvoPellarSongChoice { Later, Keep, Accept };

// What one dialog reports for count decided offers: the stored notice and the short success text.
struct KvoPellarSongSummary {
    KvoJson notice;
    QString successText;
};
KvoPellarSongSummary kvoPellarSongSummary(KvoPellarSongChoice choice, int count);

// The notice stored after one decision on the offer.
KvoJson kvoPellarSongDecisionNotice(const KvoJson& offer, bool accepted);

// The notice dialog's title and text; defaults for a missing notice or empty fields.
QString kvoPellarNoticeTitle(const std::optional<KvoJson>& notice);
QString kvoPellarNoticeMessage(const std::optional<KvoJson>& notice);

// The number of open Pellar matters: stored cut conflicts, pending song offers, and information
// notices that the notice dialog has not shown since they were recorded.
int kvoPellarPendingCount(std::size_t cutConflicts, std::size_t songOffers,
                          const std::vector<KvoJson>& infoNotices);
// Marks every stored information notice as shown (the list itself stays).
void kvoMarkPellarInfoNoticesShown(std::vector<KvoJson>& infoNotices);
