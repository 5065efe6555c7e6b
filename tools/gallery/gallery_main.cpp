// Renders every shared control in its states, and the role selection page at phone and desktop
// sizes in both languages, to PNG files. A review tool: it waits for real frames.
#include "audio/kvo_waveform_cache.h"
#include "audio/kvo_waveform_source.h"
#include "l10n/kvo_locale_controller.h"
#include "l10n/kvo_qt_catalogue.h"
#include "store/kvo_preferences.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// `name` is both the PNG's base name and the word that selects the page on the command line, so it
// must be unique: a second entry of the same name would overwrite the first image. `page` goes to
// the QML root as it is.
struct GalleryPage {
    const char* name;
    const char* page;
    int width;
    int height;
    KvoLanguage language;
};

// Pages are rendered in this order. Text after a colon, as in "brimloView:team", is not split
// here; the whole string reaches the QML, which has to know it.
const GalleryPage kPages[] = {
    {"role-430x760-de", "role", 430, 760, KvoLanguage::german},
    {"role-430x760-en", "role", 430, 760, KvoLanguage::english},
    {"role-1280x720-de", "role", 1280, 720, KvoLanguage::german},
    {"role-1280x720-en", "role", 1280, 720, KvoLanguage::english},
    {"role-900x420-de", "role", 900, 420, KvoLanguage::german},
    {"loading-1280x720", "loading", 1280, 720, KvoLanguage::german},
    {"controls-buttons", "buttons", 1280, 820, KvoLanguage::german},
    {"controls-bars", "bars", 1280, 820, KvoLanguage::german},
    {"controls-cards", "cards", 1280, 820, KvoLanguage::german},
    {"controls-notices", "notices", 1280, 820, KvoLanguage::english},
    {"picker-sheet-430x800", "pickerSheet", 430, 800, KvoLanguage::german},
    {"picker-dialog-800x400", "pickerDialog", 800, 400, KvoLanguage::german},
    {"brimlo-controls-buttons-de", "brimloButtons", 1440, 860, KvoLanguage::german},
    {"brimlo-controls-buttons-en", "brimloButtons", 1440, 860, KvoLanguage::english},
    {"brimlo-controls-sections-de", "brimloSections", 1440, 700, KvoLanguage::german},
    {"brimlo-controls-sections-en", "brimloSections", 1440, 700, KvoLanguage::english},
    {"extra-track-section", "extraTracks", 1280, 1000, KvoLanguage::german},
    {"audio-sync", "audioSync", 900, 700, KvoLanguage::german},
    {"cut-cards-de", "cutCards", 1280, 820, KvoLanguage::german},
    {"cut-cards-en", "cutCards", 1280, 820, KvoLanguage::english},
    {"cut-cards-picker-1000x640", "cutCards", 1000, 640, KvoLanguage::german},
    {"cut-delete-dialog", "cutDeleteDialog", 1000, 640, KvoLanguage::german},
    {"cut-studio-timeline", "cutStudioTimelinePainter", 1920, 820, KvoLanguage::german},
    {"cut-studio-timeline-1920x250", "cutStudioTimelineView", 1920, 250, KvoLanguage::german},
    {"cut-studio-timeline-900x168", "cutStudioTimelineView", 900, 168, KvoLanguage::german},
    {"brimlo-view-600x900-de", "brimloView:team", 600, 900, KvoLanguage::german},
    {"brimlo-view-600x900-locked-en", "brimloView:locked", 600, 900, KvoLanguage::english},
    {"brimlo-view-1280x720-de", "brimloView:team", 1280, 720, KvoLanguage::german},
    {"brimlo-view-1280x720-playing-en", "brimloView:playing", 1280, 720, KvoLanguage::english},
    {"brimlo-view-900x500-de", "brimloView:team", 900, 500, KvoLanguage::german},
    {"brimlo-view-900x500-locked-en", "brimloView:locked", 900, 500, KvoLanguage::english},
    {"brimlo-view-1280x720-locked-de", "brimloView:locked", 1280, 720, KvoLanguage::german},
    {"brimlo-view-1920x1080-de", "brimloView:team", 1920, 1080, KvoLanguage::german},
    {"brimlo-view-1920x1080-noteam-en", "brimloView:noTeam", 1920, 1080, KvoLanguage::english},
    {"brimlo-view-600x900-noteam-de", "brimloView:noTeam", 600, 900, KvoLanguage::german},
    {"brimlo-view-900x500-programs-de", "brimloView:programs", 900, 500, KvoLanguage::german},
    {"brimlo-sheets-menu-600x900-de", "brimloSheets:menu", 600, 900, KvoLanguage::german},
    {"brimlo-sheets-menu-600x900-en", "brimloSheets:menu", 600, 900, KvoLanguage::english},
    {"brimlo-sheets-menu-1280x720-de", "brimloSheets:menu", 1280, 720, KvoLanguage::german},
    {"brimlo-sheets-menu-1280x720-en", "brimloSheets:menu", 1280, 720, KvoLanguage::english},
    {"brimlo-sheets-remote-900x500-de", "brimloSheets:remote", 900, 500, KvoLanguage::german},
    {"brimlo-sheets-teams-1280x720-de", "brimloSheets:teams", 1280, 720, KvoLanguage::german},
    {"brimlo-sheets-teams-600x900-en", "brimloSheets:teams", 600, 900, KvoLanguage::english},
    // Qt's own file dialog (QtQuick.Dialogs, not a stand-in) with Qt's catalogue of the language.
    {"qt-file-dialog-de", "qtFileDialog", 1280, 720, KvoLanguage::german},
    {"qt-file-dialog-en", "qtFileDialog", 1280, 720, KvoLanguage::english},
};

// A made-up track for the timeline pages: quiet at first, then beats at about 128 per minute.
class GalleryWaveformSource final : public KvoWaveformSource {
public:
    // Levels depend only on the index and the point count, so repeated runs draw the same track.
    // With 7000 points the first 100 are 0.01. After that a beat starts at each multiple of 21 and
    // decays from 1 to about 0.007, while the slow swell moves between 0.1 and 1. The sum stays
    // between 0.1 and 0.96. Fewer than 70 points give no quiet start, and a count of 0 gives an
    // empty list.
    QCoro::Task<QList<double>> waveform(QString, int pointCount) override {
        QList<double> levels;
        for (int i = 0; i < pointCount; ++i) {
            const double beat = std::exp(-static_cast<double>(i % 21) / 4.0);
            const double swell = 0.55 + 0.45 * std::sin(i * 0.0023);
            levels.append(i < pointCount / 70
                              ? 0.01
                              : std::min(1.0, 0.18 + 0.7 * beat * swell + 0.08 * std::sin(i * 1.7)));
        }
        co_return levels;
    }
};

void waitMs(int ms) {
    // A nested event loop keeps timers, animations and rendering running during the wait; a plain
    // sleep would freeze them and the grab would show an unsettled page.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char* argv[]) {
    QGuiApplication application(argc, argv);
    // Qt has already removed the options it handles itself, such as -platform, so index 1 is the
    // output folder even when one of them was given.
    const QStringList args = QGuiApplication::arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: kvo_gallery <output folder> [page ...]\n");
        return 2;
    }
    const QString outDir = args.at(1);
    const QStringList only = args.mid(2);
    QDir().mkpath(outDir);
    // The style must be chosen before the first QML that imports Qt Quick Controls is loaded;
    // later it has no effect.
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    // Declared before the preferences, so the folder is deleted only after the object whose file
    // lies in it is gone.
    QTemporaryDir home;
    // The waveform cache writes below the home of the run, never the user's.
    qputenv("LOCALAPPDATA", home.path().toUtf8());
    const QString trackPath = home.filePath(QStringLiteral("gallery-track.mp3"));
    // The file holds seven bytes of text and no audio; the levels come from the made-up source set
    // below. Leaving the if closes the file, so its content is on disk before a page gets the
    // path.
    if (QFile track(trackPath); track.open(QIODevice::WriteOnly)) {
        track.write("gallery");
    }
    KvoWaveformCache::instance().setSource(std::make_shared<GalleryWaveformSource>());
    KvoPreferences preferences(home.filePath(QStringLiteral("kvo_preferences.json")));
    // A fixed system locale keeps the images independent of the language of the machine that runs
    // the tool.
    KvoLocaleController::instance().setSystemLocale(QLocale(QLocale::German, QLocale::Germany));
    KvoLocaleController::instance().initialize(&preferences);
    // Qt's own texts (the file dialog's) in the language of each page, as in the program.
    KvoQtCatalogue qtCatalogue(KvoLocaleController::instance());

    int failures = 0;
    for (const GalleryPage& page : kPages) {
        const QString name = QString::fromLatin1(page.name);
        if (!only.isEmpty() && !only.contains(name)) {
            continue;
        }
        // Set before the view exists, so the page is created in its language and needs no switch
        // afterwards.
        KvoLocaleController::instance().setLanguage(page.language);
        // A new view and engine for each page keep QML state from leaking into the next image.
        QQuickView view;
        view.engine()->addImportPath(QStringLiteral("qrc:/"));
        view.rootContext()->setContextProperty(QStringLiteral("galleryTrackPath"), trackPath);
        view.setColor(QColor(QStringLiteral("#03060D")));
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        // The context property and the initial properties have to be in place before setSource,
        // which creates the root object and evaluates its bindings.
        view.setInitialProperties({{QStringLiteral("page"), QString::fromLatin1(page.page)}});
        view.setSource(QUrl::fromLocalFile(QStringLiteral(KVO_GALLERY_QML)));
        // A page that does not load is reported and counted, and the run goes on with the next
        // one. Each failure path ends in continue, so a page counts once at most.
        if (view.status() != QQuickView::Ready) {
            for (const QQmlError& error : view.errors()) {
                std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
            }
            ++failures;
            continue;
        }
        // The root object follows the window because of SizeRootObjectToView, so this sets the
        // layout size of the page.
        view.resize(page.width, page.height);
        view.show();
        // Let layouts, loaders and the first animations settle (a file dialog lists its folder).
        waitMs(QLatin1String(page.page) == QLatin1String("qtFileDialog") ? 2000 : 700);
        // grabWindow renders the scene and reads it back; a null image means that this failed. The
        // .png ending of the path selects the format for save.
        const QImage image = view.grabWindow();
        const QString path = outDir + QLatin1Char('/') + name + QStringLiteral(".png");
        if (image.isNull() || !image.save(path)) {
            std::fprintf(stderr, "could not write %s\n", qPrintable(path));
            ++failures;
            continue;
        }
        std::printf("%s\n", qPrintable(path));
    }
    // The controller outlives this function's locals and was given a pointer to the preferences,
    // so that pointer is replaced before they are destroyed.
    KvoLocaleController::instance().initialize(nullptr);
    // Exit code 2 stands for wrong usage, 1 for at least one failed page, 0 for none.
    return failures == 0 ? 0 : 1;
}
