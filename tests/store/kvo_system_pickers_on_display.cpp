// The system file and folder pickers as a person meets them: each kind really opens over a window
// and is cancelled, and a picker that cannot be made is a dismissed pick. The pickers are not
// faked here. The program runs on an X display of its own (Xvfb, started here on the first free
// display of :90 to :99), where Qt takes the way it takes on a Linux desktop without a picker of
// the platform; when Xvfb cannot start it runs on the offscreen platform and says so.
#include "kvo_fake_clock.h"
#include "kvo_fake_window.h"
#include "kvo_leftover_programs.h"
#include "kvo_task_wait.h"
#include "kvo_test_home.h"
#include "kvo_xvfb.h"
#include "l10n/kvo_locale_controller.h"
#include "l10n/kvo_qt_catalogue.h"
#include "main/kvo_keyboard_shortcuts.h"
#include "store/kvo_quick_file_picker.h"
#include "util/kvo_method_channel.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Collects the warnings written while it lives.
class KvoWarningCapture {
public:
    KvoWarningCapture() {
        s_lines.clear();
        m_previous = qInstallMessageHandler(&KvoWarningCapture::capture);
    }
    ~KvoWarningCapture() { qInstallMessageHandler(m_previous); }
    KvoWarningCapture(const KvoWarningCapture&) = delete;
    KvoWarningCapture& operator=(const KvoWarningCapture&) = delete;
    const QStringList& lines() const { return s_lines; }

private:
    static void capture(QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtWarningMsg) {
            s_lines.append(text);
        }
    }
    static inline QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};

// Whether an image in the item tree below is still loading (in Qt's loader thread).
bool imagesLoading(const QQuickItem* item) {
    constexpr int loading = 2; // QQuickImageBase::Loading
    if (item->inherits("QQuickImageBase") && item->property("status").toInt() == loading) {
        return true;
    }
    const QList<QQuickItem*> children = item->childItems();
    return std::any_of(children.cbegin(), children.cend(),
                       [](const QQuickItem* child) { return imagesLoading(child); });
}

class SystemPickers : public ::testing::Test {
protected:
    void SetUp() override {
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQuick
            import QtQuick.Controls
            Item {
                id: layer
                width: 1280; height: 720
                readonly property Item overlayLayer: layer.Overlay.overlay
            })",
                          QUrl());
        layer.reset(qobject_cast<QQuickItem*>(component.create()));
        ASSERT_NE(layer, nullptr) << component.errorString().toStdString();
        window = std::make_unique<QQuickWindow>();
        window->resize(1280, 720);
        layer->setParentItem(window->contentItem());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        picker.setDialogLayer(layer.get());
    }

    // The pickers, and then the window's textures, go with deleteLater(): let them go here.
    void TearDown() override {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        layer.reset();
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QQuickItem* overlay() const { return layer->property("overlayLayer").value<QQuickItem*>(); }

    // The dialog the picker shows, once it is on screen.
    QObject* openDialog() {
        QObject* dialog = nullptr;
        const bool shown = QTest::qWaitFor([&]() {
            for (QObject* child : picker.children()) {
                if (child->inherits("QQuickAbstractDialog") && child->property("visible").toBool()) {
                    dialog = child;
                }
            }
            return dialog != nullptr;
        });
        return shown ? dialog : nullptr;
    }

    KvoFakeClock clock;
    KvoChannelHub channels;
    KvoFakeWindow fakeWindow{channels};
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QQuickItem> layer;
    KvoQuickFilePicker picker{channels.channel(QStringLiteral("kvo/window")), clock};
};

TEST_F(SystemPickers, EachKindOpensOverTheWindowAndIsCancelled) {
    struct Kind {
        const char* name;
        std::function<QCoro::Task<bool>()> pick; // true when something was picked
    };
    const Kind kinds[] = {
        {"audio file",
         [this]() -> QCoro::Task<bool> {
             const auto picked = co_await picker.pickAudioFile(QStringLiteral("Lied wählen"));
             co_return picked.has_value();
         }},
        {"folder",
         [this]() -> QCoro::Task<bool> {
             const auto picked =
                 co_await picker.pickFolder(QStringLiteral("Trainingsordner wählen"), QDir::tempPath());
             co_return picked.has_value();
         }},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        KvoWarningCapture warnings;
        QCoro::Task<bool> picking = kind.pick();
        QObject* dialog = openDialog();
        ASSERT_NE(dialog, nullptr) << "no picker came up: " << warnings.lines().join('\n').toStdString();
        // Qt's own picker stands in here: an open popup over the page, which rests its shortcuts.
        EXPECT_EQ(kvoOpenOverlayCount(overlay(), nullptr), 1);
        // Cancelled once it shows its folder with its icons, as a person would.
        EXPECT_TRUE(QTest::qWaitFor([&]() { return !imagesLoading(overlay()); }));
        QMetaObject::invokeMethod(dialog, "reject");
        EXPECT_FALSE(kvoWait(std::move(picking))) << "cancelled is nothing picked";
        EXPECT_TRUE(QTest::qWaitFor([&]() { return kvoOpenOverlayCount(overlay(), nullptr) == 0; }));
        // One frame without the picker: its icons leave the scene graph while the window lives.
        QSignalSpy frames(window.get(), &QQuickWindow::frameSwapped);
        window->update();
        EXPECT_TRUE(frames.wait());
    }
}

// Every text the items below show (labels, buttons, fields).
void collectTexts(const QQuickItem* item, QStringList& texts) {
    const QVariant text = item->property("text");
    if (text.isValid() && !text.toString().isEmpty()) {
        texts.append(text.toString());
    }
    for (const QQuickItem* child : item->childItems()) {
        collectTexts(child, texts);
    }
}

TEST_F(SystemPickers, QtsOwnTextsOfThePickerFollowTheLanguageSetting) {
    KvoLocaleController controller(QLocale(QLocale::German, QLocale::Germany));
    KvoQtCatalogue catalogue(controller);
    ASSERT_EQ(catalogue.installedLocale(), QStringLiteral("de")) << "Qt's German catalogue is not installed";
    const auto shownTexts = [&]() {
        QCoro::Task<std::optional<KvoPickedFile>> picking = picker.pickAudioFile(QStringLiteral("Lied wählen"));
        QObject* dialog = openDialog();
        QStringList texts;
        if (dialog) {
            EXPECT_TRUE(QTest::qWaitFor([&]() { return !imagesLoading(overlay()); }));
            collectTexts(overlay(), texts);
            QMetaObject::invokeMethod(dialog, "reject");
        }
        EXPECT_FALSE(kvoWait(std::move(picking)).has_value());
        EXPECT_TRUE(QTest::qWaitFor([&]() { return kvoOpenOverlayCount(overlay(), nullptr) == 0; }));
        return texts;
    };

    const QStringList german = shownTexts();
    EXPECT_TRUE(german.contains(QStringLiteral("Abbrechen"))) << german.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(german.contains(QStringLiteral("Öffnen"))) << german.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(german.contains(QStringLiteral("Cancel")));

    controller.setLanguage(KvoLanguage::english);
    EXPECT_EQ(catalogue.installedLocale(), QString());
    const QStringList english = shownTexts();
    EXPECT_TRUE(english.contains(QStringLiteral("Cancel"))) << english.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(english.contains(QStringLiteral("Abbrechen")));
}

TEST_F(SystemPickers, APickerThatCannotBeMadeIsADismissedPickWithOneWarning) {
    QTemporaryDir broken;
    for (const char* file : {"KvoSystemFileDialog.qml", "KvoSystemFolderDialog.qml"}) {
        QFile qml(broken.path() + QLatin1Char('/') + QLatin1String(file));
        ASSERT_TRUE(qml.open(QIODevice::WriteOnly));
        qml.write("import QtQuick\nimport Kvo.Not.Installed\nItem {}\n");
    }
    picker.setDialogFolder(QUrl::fromLocalFile(broken.path() + QLatin1Char('/')));
    for (int kind = 0; kind < 2; ++kind) {
        SCOPED_TRACE(kind == 0 ? "audio file" : "folder");
        KvoWarningCapture warnings;
        bool picked = true;
        if (kind == 0) {
            picked = kvoWait(picker.pickAudioFile(QStringLiteral("Lied wählen"))).has_value();
        } else {
            picked = kvoWait(picker.pickFolder(QStringLiteral("Ordner"), std::nullopt)).has_value();
        }
        EXPECT_FALSE(picked);
        ASSERT_EQ(warnings.lines().size(), 1) << warnings.lines().join('\n').toStdString();
        EXPECT_TRUE(warnings.lines().first().startsWith(
            QStringLiteral("Dateiauswahl konnte nicht geöffnet werden:")));
        EXPECT_TRUE(warnings.lines().first().contains(QStringLiteral("Kvo.Not.Installed")));
    }
}

TEST(BuiltInPicker, EachKindCanBeBuilt) {
    QQmlEngine engine;
    QQmlComponent dialogs(&engine);
    dialogs.setData("import QtQuick.Dialogs\nFileDialog {}\n", QUrl());
    ASSERT_TRUE(dialogs.isReady()) << dialogs.errorString().toStdString();
    for (const char* kind : {"FileDialog", "FolderDialog"}) {
        EXPECT_EQ(kvoBuiltInPickerError(&engine, QString::fromLatin1(kind)), QString()) << kind;
    }
}

} // namespace

// Qt's scene graph can keep the textures of the picker's icons referenced from the GL driver's own
// allocations, which the common suppressions already leave out; when the process ends in that
// moment, their images and textures show up as indirect leaks. They belong to Qt and the driver,
// and only this program opens Qt's own pickers, so only this program leaves them out.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
    return "leak:QImageData::create\n"
           "leak:QSGTexture::QSGTexture\n"
           "leak:QPlatformIntegration::createPlatformPixmap\n"
           "leak:QtSharedPointer::ExternalRefCountData::getAndRef\n"
           "leak:libQt6Quick.so\n";
}

// Its own main: the display has to be there before the application object.
int main(int argc, char** argv) {
    KvoXvfb xvfb;
    const std::string display = xvfb.start();
    if (!display.empty()) {
        ::setenv("DISPLAY", display.c_str(), 1);
        // Offscreen stands in when the display takes no connection after all.
        ::setenv("QT_QPA_PLATFORM", "xcb;offscreen", 1);
    } else {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    ::setenv("KVO_LAN_SCAN_HOSTS", "", 1);
    QTemporaryDir home;
    if (!home.isValid()) {
        return 2;
    }
    kvoUseTemporaryHome(home);
    kvoUseNoSessionBus();
    ::testing::InitGoogleTest(&argc, argv);
    kvoWatchLeftoverPrograms();
    QGuiApplication application(argc, argv);
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        std::printf("System pickers on Xvfb %s\n", display.c_str());
    } else {
        std::printf("System pickers on the offscreen platform: Xvfb could not start or take a connection\n");
    }
    std::fflush(stdout);
    return RUN_ALL_TESTS();
}
