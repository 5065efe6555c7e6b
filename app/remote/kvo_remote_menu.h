#pragma once

#include <QList>
#include <QObject>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// The remote menu and the training card, apart from the views that show them.

// The menu card in the space it opens in: min(width − 36, 390) wide but at least 286; the height
// is the most it may take, max(height − 28, 280).
QSizeF kvoRemoteMenuCardSize(double availableWidth, double availableHeight);

// A quick chip's cell: min((card width − 48) / 3, 104) wide.
double kvoRemoteMenuChipWidth(double cardWidth);

// The training rows take taps only while nothing plays: no main track, count track or training
// track.
bool kvoRemoteTrainingRowsEnabled(bool mainPlaying, bool czPlaying, bool specialPlaying);

// One quick chip of the menu.
struct KvoRemoteMenuChip {
    QString action; // "reconnect", "switchServer", "disconnect", "standalone", "power"
    QString icon;
    QString caption;
    bool destructive = false;
    bool operator==(const KvoRemoteMenuChip&) const = default;
};

// The quick chips in their order; "Power" only when the host can be powered off from here. Only
// "Server wechseln" has an English text.
QList<KvoRemoteMenuChip> kvoRemoteMenuChips(bool hostCanPowerOff, bool english);

// The welcome-screen row's caption.
QString kvoRemoteWelcomeRowText(bool enabled);

// What the menu shows, taken once when it opens: its rows do not follow later changes.
struct KvoRemoteMenuEntries {
    bool trainingEnabled = false;
    bool powerShown = false;
    bool welcomeScreenEnabled = true;
    bool operator==(const KvoRemoteMenuEntries&) const = default;
};

// The training card's inputs as it shows them.
struct KvoTrainingCardView {
    // Files present: no chooser callback (the remote), or songs to choose from.
    bool hasFiles = false;
    QString title;
    QString status;
    QString emoji;
    // The track chooser: not for "tabata", and only with songs.
    bool chooserShown = false;
    // The chooser's value: the selected song clamped to the list.
    int chooserIndex = 0;
    bool operator==(const KvoTrainingCardView&) const = default;
};

KvoTrainingCardView kvoTrainingCardView(const QString& mode, bool playing, int songCount, int selectedSong,
                                        bool hasChooserCallback);

// File names as the chooser lists them: without their last extension.
QStringList kvoTrainingSongNames(const QStringList& files);

// The same for the views. Stateless: one per engine.
class KvoRemoteMenuRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE QSizeF menuCardSize(double availableWidth, double availableHeight) const {
        return kvoRemoteMenuCardSize(availableWidth, availableHeight);
    }
    Q_INVOKABLE double chipWidth(double cardWidth) const { return kvoRemoteMenuChipWidth(cardWidth); }
    // Each chip as {action, icon, caption, destructive}.
    Q_INVOKABLE QVariantList chips(bool hostCanPowerOff, bool english) const;
    Q_INVOKABLE QString welcomeRowText(bool enabled) const { return kvoRemoteWelcomeRowText(enabled); }
    // {hasFiles, title, status, emoji, chooserShown, chooserIndex}.
    Q_INVOKABLE QVariantMap trainingCard(const QString& mode, bool playing, int songCount, int selectedSong,
                                         bool hasChooserCallback) const;
};
