// Two hosts on loopback: the built program sends from 127.0.0.2, a page of this process receives.
// The receiver reads the QR code of the rendered send dialog, as a camera would.
#include "control_center/kvo_team_package_dialogs.h"
#include "control_center/kvo_team_packages.h"
#include "control_center/kvo_team_send_dialog_state.h"
#include "control_center/kvo_team_transfer_address.h"
#include "kvo_app_process.h"
#include "kvo_dialog_layer_window.h"
#include "kvo_task_wait.h"
#include "kvo_test_page.h"
#include "remote/kvo_qr_frame_decoder.h"
#include "store/kvo_dialog_view.h"
#include "store/kvo_team_library.h"
#include "util/kvo_clock.h"
#include "util/kvo_http_client.h"

#include <QCoreApplication>
#include <QFile>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace {

// The receiver's scanner answers with what the test read from the sender's QR code.
class TwoHostReceiverDialogs final : public KvoTeamPackageDialogs {
public:
    // Empty until the test has decoded the QR code; it must be set before the receive dialog is
    // opened.
    std::optional<QString> scanned;
    int previews = 0;
    // Agrees to the import and counts, so the test can tell that exactly one preview was shown.
    QCoro::Task<std::optional<bool>> confirmImport(KvoTeamImportPreview) override {
        ++previews;
        co_return std::optional<bool>(true);
    }
    QCoro::Task<std::optional<QString>> scanTeamSender() override {
        co_return std::optional<QString>(scanned);
    }
};

// An unreadable file gives empty bytes, which can't equal the 400000 bytes of the song.
QByteArray twoHostBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The send dialog of the model on an offscreen window, its QR code read back from the pixels.
QString twoHostScannedSendDialog(const KvoTeamSendDialogModel& model) {
    KvoDialogLayerWindow window;
    auto* state = new KvoTeamSendDialogState(model, {});
    // The pointer turns null if the item is destroyed, so the check below also notices a view that
    // is already gone.
    QPointer<QQuickItem> view =
        kvoShowDialogView(window.layer.get(), QStringLiteral("TeamSendDialog.qml"), state);
    EXPECT_TRUE(view);
    // Lets pending events of the new view run before the window is grabbed.
    QCoreApplication::processEvents();
    const QImage shot = window.window.grabWindow();
    // The image is already taken, so the view can go before decoding.
    kvoCloseDialogView(view, state);
    // No readable code gives an empty string; the caller's comparison with the payload then fails.
    return kvoDecodeQrFrame(shot).value_or(QString());
}

} // namespace

TEST(TwoHostTeamTransfer, theScannedSendDialogBringsTheSelectedTeamWithItsMediaOnly) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const quint16 port = kvoFreeLoopbackPort();
    kvoWritePlayerModePreferences(home);
    const QString library = home.filePath(QStringLiteral("local/Korvanto/library"));
    QByteArray song(400000, '\0');
    // A pattern with a period of 251 bytes: 0, 138, 25 and so on. As 251 is prime, it doesn't line
    // up with power-of-two block sizes, so lost or swapped blocks change the content. The product
    // reaches 399999 * 7919 = 3167592081, too large for a 32-bit int, hence the cast to qint64.
    for (int i = 0; i < song.size(); ++i) {
        song[i] = static_cast<char>((static_cast<qint64>(i) * 7919) % 251);
    }
    kvoWriteTestFile(library + QStringLiteral("/teams/Rot/main/song.mp3"), song);
    kvoWriteTestFile(library + QStringLiteral("/teams/Blau/main/other.mp3"), QByteArray(5000, 'b'));
    // The current team is Blau while Rot gets sent, so the test would notice if the current team
    // were used instead of the selection.
    const KvoJson state{{"teams",
                         {{{"id", "rot"}, {"name", "Rot"}, {"track", "teams/Rot/main/song.mp3"}},
                          {{"id", "blau"}, {"name", "Blau"}, {"track", "teams/Blau/main/other.mp3"}}}},
                        {"currentId", "blau"}};
    kvoWriteTestFile(kvoStateFileIn(home), kvoJsonIndented(state));

    QProcess sender;
    QProcessEnvironment environment = kvoAppEnvironment(home, port);
    environment.insert(QStringLiteral("KVO_SERVER_BIND"), QStringLiteral("127.0.0.2"));
    sender.setProcessEnvironment(environment);
    sender.setProcessChannelMode(QProcess::MergedChannels);
    sender.start(QStringLiteral(KVO_APP_PATH), {});
    ASSERT_TRUE(sender.waitForStarted(30000));
    QByteArray output;
    ASSERT_TRUE(kvoWaitForOutput(sender, output, "Korvanto ist bereit", 60000)) << output.toStdString();

    // The sender advertises the one address it listens on.
    KvoRealClock clock;
    KvoHttpClient client(clock);
    KvoHttpRequest request;
    request.url = QUrl(QStringLiteral("http://127.0.0.2:%1/api/ip").arg(port));
    const KvoHttpResponse ip = kvoWait(client.send(request));
    // Stops here on an error, because the body is parsed and dereferenced without a further check.
    ASSERT_EQ(ip.status, 200) << ip.errorMessage.toStdString();
    const KvoJson address = *kvoParseJson(ip.body).value;
    const QString hostUrl = kvoFromUtf8(address["url"].get<std::string>());
    EXPECT_EQ(hostUrl, QStringLiteral("http://127.0.0.2:%1/").arg(port));

    KvoTeamSendDialogModel model;
    // The first list is the selection, the second all teams of the sender: one of two is sent.
    const QUrl package = kvoTeamPackageAddress(hostUrl, {QStringLiteral("rot")},
                                               {QStringLiteral("rot"), QStringLiteral("blau")});
    model.address = package.toString(QUrl::FullyEncoded);
    model.payload = kvoTeamSenderPayload(package, QStringLiteral("Sender"), 1);
    model.teamCount = 1;
    const QString scanned = twoHostScannedSendDialog(model);
    // From here on the receiver works with the text read from the pixels, not with the model's
    // payload.
    EXPECT_EQ(scanned, model.payload);

    KvoScopedEnv receiverBind("KVO_SERVER_BIND", QStringLiteral("127.0.0.3"));
    KvoTestPage receiver;
    TwoHostReceiverDialogs dialogs;
    dialogs.scanned = scanned;
    receiver.page->setTeamPackageDialogs(&dialogs);
    // The sender is a real process: wait for the download on the event loop, however long it takes.
    kvoWait(receiver.page->_teamPackages->_openReceiveTeamsDialog());
    EXPECT_EQ(dialogs.previews, 1);
    // An assertion, because first() below must not be called on an empty list. The size of 1 also
    // shows that the second team stayed behind.
    ASSERT_EQ(receiver.page->teamLibrary().teams().size(), 1)
        << receiver.page->_logs.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(receiver.page->teamLibrary().teams().first().name(), QStringLiteral("Rot"));
    // The path comes from the receiver's own library, so the comparison looks at the imported copy
    // and not at the sender's file.
    const QString received = receiver.page->teamLibrary().localLibraryRoot();
    EXPECT_EQ(twoHostBytes(received + QStringLiteral("/teams/Rot/main/song.mp3")), song);
    // Checks the disk too: the team list alone wouldn't show media of Blau that came along
    // unasked.
    EXPECT_FALSE(QFile::exists(received + QStringLiteral("/teams/Blau/main/other.mp3")));

    sender.terminate();
    EXPECT_TRUE(sender.waitForFinished(30000));
}
