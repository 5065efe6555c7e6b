// The host's devices dialog and remote-access dialog: the list of remotes read from the own state
// document, the master set through the own /api/remote_profile, and the dialogs' openings.
#include "kvo_remote_devices_dialog_state.h"
#include "main/desktop_page_state.h"
#include "main/kvo_status_row_rules.h"

#include "util/kvo_http_client.h"
#include "util/kvo_task_failure.h"

#include <QPointer>
#include <QStringDecoder>

#include <stdexcept>

namespace {

// Both requests below, the list read and the master change, share these two limits.
constexpr int kvoRemoteDevicesConnectTimeoutMs = 2000;
constexpr int kvoRemoteDevicesResponseTimeoutMs = 4000;

// The answer's text; throws with "Status <n>: <text>" outside 2xx, or the request's error.
QString remoteDevicesAnswerText(const KvoHttpResponse& response) {
    // A request that failed on its way has no usable status or body, so this check comes first.
    // The error code stands in when there is no message.
    if (!response.ok()) {
        throw std::runtime_error(
            (response.errorMessage.isEmpty() ? response.errorCode : response.errorMessage).toStdString());
    }
    QStringDecoder decoder(QStringConverter::Utf8);
    // The decoder works lazily: the bytes are only read when the result is turned into a QString.
    // hasError() must therefore be asked after this line, and an auto type here would defeat it.
    const QString text = decoder.decode(response.body);
    if (decoder.hasError()) {
        throw std::runtime_error("Ungueltige Remote-Antwort");
    }
    // This follows the decoding so that the error can carry the server's own text: status 404 with
    // the body "weg" throws "Status 404: weg".
    if (response.status < 200 || response.status > 299) {
        throw std::runtime_error(
            (QStringLiteral("Status ") + QString::number(response.status) + QStringLiteral(": ") + text)
                .toStdString());
    }
    return text;
}

} // namespace

QString KorvantoDesktopPageState::_hostRemoteStatusText() const {
    return kvoHostRemoteStatusText(_serverRunning, _remoteOnlineCount);
}

// A stopped server gives an empty list and no error. A failed request or an unreadable answer
// throws to the awaiting caller.
QCoro::Task<KvoRemoteDeviceList> KorvantoDesktopPageState::_fetchRemoteDevices() {
    if (!_serverRunning) {
        co_return KvoRemoteDeviceList{};
    }
    KvoHttpClient client(m_clock);
    KvoHttpRequest request;
    request.url = QUrl(_ownServerUrl(QStringLiteral("/api/state?t=") + QString::number(m_clock.nowMillis())));
    request.connectTimeoutMs = kvoRemoteDevicesConnectTimeoutMs;
    request.responseTimeoutMs = kvoRemoteDevicesResponseTimeoutMs;
    const KvoHttpResponse response = co_await client.send(request);
    const QString text = remoteDevicesAnswerText(response);
    const KvoJsonResult parsed = kvoParseJson(text.toUtf8());
    // ok() comes first because the value is dereferenced right after it. Valid JSON that is no
    // object, such as a list or a number, is refused too.
    if (!parsed.ok() || !parsed.value->is_object()) {
        throw std::runtime_error("Ungueltige Remote-Antwort");
    }
    co_return kvoRemoteDevicesFromState(*parsed.value);
}

// The device is taken by value because the coroutine still reads its name after the request, when
// the caller's object may be gone.
QCoro::Task<> KorvantoDesktopPageState::_setRemoteMaster(KvoRemoteDeviceInfo device, bool master) {
    QPointer<KorvantoDesktopPageState> self(this);
    if (!_serverRunning) {
        co_return;
    }
    KvoHttpClient client(m_clock);
    KvoHttpRequest request;
    request.method = "POST";
    request.url = QUrl(_ownServerUrl(QStringLiteral("/api/remote_profile")));
    request.headers = {{QByteArrayLiteral("content-type"), QByteArrayLiteral("application/json")}};
    KvoJson body = KvoJson::object();
    body["id"] = kvoToUtf8(device.id);
    body["name"] = kvoToUtf8(device.name);
    body["role"] = master ? "master" : "follower";
    request.body = kvoJsonCompact(body);
    request.connectTimeoutMs = kvoRemoteDevicesConnectTimeoutMs;
    request.responseTimeoutMs = kvoRemoteDevicesResponseTimeoutMs;
    const KvoHttpResponse response = co_await client.send(request);
    // Called for its exceptions only: an answer such as status 500 leaves the coroutine here, so
    // the success line below is not logged.
    remoteDevicesAnswerText(response);
    if (self) {
        _appendLog(device.name + (master ? QStringLiteral(" als Master-Remote gesetzt")
                                         : QStringLiteral(" ist kein Master-Remote mehr")));
    }
}

QCoro::Task<> KorvantoDesktopPageState::_openRemoteDevicesDialog() {
    QPointer<KorvantoDesktopPageState> self(this);
    _markHostInteraction();
    KvoRemoteDeviceList remotes;
    QString failure;
    // The handler only keeps the error's text. Logging it needs the page, which may have been
    // destroyed during the wait, so that happens after the check of self.
    try {
        remotes = co_await _fetchRemoteDevices();
    } catch (...) {
        failure = kvoErrorText(std::current_exception());
    }
    if (!self) {
        co_return;
    }
    // A failed read does not stop the opening: it is logged and the dialog comes up with the empty
    // list.
    if (!failure.isNull()) {
        _appendLog(QStringLiteral("Remote-Liste konnte nicht geladen werden: ") + failure);
    }
    if (!_mounted) {
        co_return;
    }
    // The callbacks hold the bare page pointer, so the dialog state must not call them once the
    // page is gone.
    auto* state = new KvoRemoteDevicesDialogState(
        std::move(remotes), [this]() { return _fetchRemoteDevices(); },
        [this](KvoRemoteDeviceInfo device, bool master) {
            return _setRemoteMaster(std::move(device), master);
        },
        [this](QCoro::Task<> task) {
            _startUnawaited(std::move(task), QStringLiteral("Remote-Liste: Aktion fehlgeschlagen: "));
        },
        m_clock, this);
    Q_EMIT remoteDevicesDialogRequested(state);
}

QCoro::Task<> KorvantoDesktopPageState::_openRemotePairingDialog() {
    QPointer<KorvantoDesktopPageState> self(this);
    if (!_serverRuns()) {
        co_await _startServer();
    }
    if (!self || !_mounted) {
        co_return;
    }
    // Asked again because the start above may have failed. The dialog is then still requested,
    // only without the refreshed host info.
    if (_serverRuns()) {
        co_await _refreshQrHostInfo();
    }
    if (self && _mounted) {
        Q_EMIT remotePairingDialogRequested();
    }
}
