/*
 * Works out what the remote menu and the training card show: sizes, quick chips, row texts and
 * card state. The free functions depend on their arguments alone and keep no state, so they can be
 * called in any order. The KvoRemoteMenuRules methods below repack the chip list and the card view
 * as variant lists and maps, which QML reads by key.
 */
#include "kvo_remote_menu.h"

#include <algorithm>

QSizeF kvoRemoteMenuCardSize(double availableWidth, double availableHeight) {
    // A width of 360 gives 324 and 800 is capped at 390. Below 322 the minimum wins, so 300 gives
    // 286 instead of 264 and the margin of 36 is no longer kept.
    const double width = std::max(286.0, std::min(availableWidth - 36.0, 390.0));
    const double height = std::max(availableHeight - 28.0, 280.0);
    return {width, height};
}

double kvoRemoteMenuChipWidth(double cardWidth) {
    // A card 324 wide gives chips of 92. From 360 on the cap of 104 takes over, as (360 - 48) / 3
    // is exactly 104.
    return std::min((cardWidth - 48.0) / 3.0, 104.0);
}

bool kvoRemoteTrainingRowsEnabled(bool mainPlaying, bool czPlaying, bool specialPlaying) {
    return !mainPlaying && !czPlaying && !specialPlaying;
}

QList<KvoRemoteMenuChip> kvoRemoteMenuChips(bool hostCanPowerOff, bool english) {
    QList<KvoRemoteMenuChip> chips{
        {QStringLiteral("reconnect"), QStringLiteral("link"), QStringLiteral("Neu verbinden"), false},
        {QStringLiteral("switchServer"), QStringLiteral("qrCode"),
         english ? QStringLiteral("Switch server") : QStringLiteral("Server wechseln"), false},
        {QStringLiteral("disconnect"), QStringLiteral("linkOff"), QStringLiteral("Remote trennen"), false},
        {QStringLiteral("standalone"), QStringLiteral("play"), QStringLiteral("Standalone"), false},
    };
    // Appended last, so the other four chips keep their positions whether or not it is there.
    if (hostCanPowerOff) {
        chips.append({QStringLiteral("power"), QStringLiteral("power"), QStringLiteral("Power"), true});
    }
    return chips;
}

QString kvoRemoteWelcomeRowText(bool enabled) {
    return enabled ? QStringLiteral("Willkommensbildschirm: An")
                   : QStringLiteral("Willkommensbildschirm: Aus");
}

KvoTrainingCardView kvoTrainingCardView(const QString& mode, bool playing, int songCount, int selectedSong,
                                        bool hasChooserCallback) {
    const bool tabata = mode == QLatin1String("tabata");
    KvoTrainingCardView view;
    // Without a chooser callback the song count is not consulted, so a count of 0 still passes as
    // having files.
    view.hasFiles = !hasChooserCallback || songCount > 0;
    view.title = tabata ? QStringLiteral("POWER INTERVALL") : QStringLiteral("KRAFT AUSDAUER");
    // Missing files win over playing: the card reports them even when playing is true.
    view.status = !view.hasFiles ? QStringLiteral("KEINE AUDIODATEIEN GEFUNDEN")
                  : playing      ? QStringLiteral("TRAINING LÄUFT...")
                                 : QStringLiteral("BEREIT");
    view.emoji = tabata ? QStringLiteral("💪") : QStringLiteral("❤️");
    view.chooserShown = !tabata && songCount > 0;
    // The check for songs must come first, since std::clamp is undefined when its upper bound,
    // here -1 for an empty list, lies below the lower one. With 3 songs, a selection of 7 becomes
    // 2 and -1 becomes 0.
    view.chooserIndex = songCount > 0 ? std::clamp(selectedSong, 0, songCount - 1) : 0;
    return view;
}

QStringList kvoTrainingSongNames(const QStringList& files) {
    QStringList names;
    names.reserve(files.size());
    for (const QString& file : files) {
        // Without a separator both searches give -1, so mid(0) keeps the whole text.
        const qsizetype slash =
            std::max(file.lastIndexOf(QLatin1Char('/')), file.lastIndexOf(QLatin1Char('\\')));
        const QString base = file.mid(slash + 1);
        const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
        // "music/mix.v2.mp3" becomes "mix.v2", and ".mp3" becomes an empty name. Such names are
        // still appended, so an index into the result is also the index into files.
        names.append(dot >= 0 ? base.left(dot) : base);
    }
    return names;
}

QVariantList KvoRemoteMenuRules::chips(bool hostCanPowerOff, bool english) const {
    QVariantList list;
    for (const KvoRemoteMenuChip& chip : kvoRemoteMenuChips(hostCanPowerOff, english)) {
        // These keys are looked up by name in QML, so renaming one here must be matched in the
        // views.
        list.append(QVariantMap{{QStringLiteral("action"), chip.action},
                                {QStringLiteral("icon"), chip.icon},
                                {QStringLiteral("caption"), chip.caption},
                                {QStringLiteral("destructive"), chip.destructive}});
    }
    return list;
}

QVariantMap KvoRemoteMenuRules::trainingCard(const QString& mode, bool playing, int songCount,
                                             int selectedSong, bool hasChooserCallback) const {
    const KvoTrainingCardView view =
        kvoTrainingCardView(mode, playing, songCount, selectedSong, hasChooserCallback);
    return {{QStringLiteral("hasFiles"), view.hasFiles},
            {QStringLiteral("title"), view.title},
            {QStringLiteral("status"), view.status},
            {QStringLiteral("emoji"), view.emoji},
            {QStringLiteral("chooserShown"), view.chooserShown},
            {QStringLiteral("chooserIndex"), view.chooserIndex}};
}
