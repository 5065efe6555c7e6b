// The control center's devices dialog and remote-access dialog: the list of remotes read from the
// host's own state document, the master set through its own /api/remote_profile, and the dialogs'
// openings.
#include "kvo_control_center.h"
#include "kvo_remote_devices_dialog_state.h"

#include "util/kvo_clock.h"
#include "util/kvo_http_client.h"
#include "util/kvo_task_failure.h"

#include <QPointer>
#include <QStringDecoder>

#include <stdexcept>

namespace {

// Both limits apply to each request on its own; the two functions below add them up for the total,
// so 2000 + 4000 gives a request at most 6000 ms.
constexpr int kvoRemoteDevicesConnectTimeoutMs = 2000;
constexpr int kvoRemoteDevicesResponseTimeoutMs = 4000;

// The answer's text; throws with "Status <n>: <text>" outside 2xx, or the request's error.
QString remoteDevicesAnswerText(const KvoHttpResponse& response) {
    // A request that got no usable answer is reported first, by its message or, when that is
    // empty, by its code.
    if (!response.ok()) {
        throw std::runtime_error(
            (response.errorMessage.isEmpty() ? response.errorCode : response.errorMessage).toStdString());
    }
    QStringDecoder decoder(QStringConverter::Utf8);
    const QString text = decoder.decode(response.body);
    // The conversion to QString above does the decoding, so the error flag means something only
    // from here on. This test precedes the status test: a 500 whose body is not UTF-8 is reported
    // as an invalid answer, not by its status.
    if (decoder.hasError()) {
        throw std::runtime_error("Ungueltige Remote-Antwort");
    }
    if (response.status < 200 || response.status > 299) {
        throw std::runtime_error(
            (QStringLiteral("Status ") + QString::number(response.status) + QStringLiteral(": ") + text)
                .toStdString());
    }
    return text;
}

} // namespace

// A stopped server gives an empty list, not a failure. Nothing after the await touches a member,
// so no QPointer check is needed; code added there that uses m_host would need one.
QCoro::Task<KvoRemoteDeviceList> KvoControlCenter::_fetchRemoteDevices() {
    if (!m_host.serverRunning()) {
        co_return KvoRemoteDeviceList{};
    }
    KvoClock& clock = m_host.clock();
    KvoHttpClient client(clock);
    KvoHttpRequest request;
    // The time in the query makes the URL differ between calls, so an answer cached for an earlier
    // one does not match.
    request.url = QUrl(m_host.ownServerUrl(QStringLiteral("/api/state?t=") + QString::number(clock.nowMillis())));
    request.connectTimeoutMs = kvoRemoteDevicesConnectTimeoutMs;
    request.responseTimeoutMs = kvoRemoteDevicesResponseTimeoutMs;
    request.totalTimeoutMs = kvoRemoteDevicesConnectTimeoutMs + kvoRemoteDevicesResponseTimeoutMs;
    const KvoHttpResponse response = co_await client.send(request);
    const QString text = remoteDevicesAnswerText(response);
    const KvoJsonResult parsed = kvoParseJson(text.toUtf8());
    if (!parsed.ok() || !parsed.value->is_object()) {
        throw std::runtime_error("Ungueltige Remote-Antwort");
    }
    co_return kvoRemoteDevicesFromState(*parsed.value);
}

// Throws when the request fails, so the caller must handle or log it; a stopped server ends it
// silently.
QCoro::Task<> KvoControlCenter::_setRemoteMaster(KvoRemoteDeviceInfo device, bool master) {
    QPointer<KvoControlCenter> self(this);
    if (!m_host.serverRunning()) {
        co_return;
    }
    KvoHttpClient client(m_host.clock());
    KvoHttpRequest request;
    request.method = "POST";
    request.url = QUrl(m_host.ownServerUrl(QStringLiteral("/api/remote_profile")));
    request.headers = {{QByteArrayLiteral("content-type"), QByteArrayLiteral("application/json")}};
    KvoJson body = KvoJson::object();
    body["id"] = kvoToUtf8(device.id);
    body["name"] = kvoToUtf8(device.name);
    body["role"] = master ? "master" : "follower";
    request.body = kvoJsonCompact(body);
    request.connectTimeoutMs = kvoRemoteDevicesConnectTimeoutMs;
    request.responseTimeoutMs = kvoRemoteDevicesResponseTimeoutMs;
    request.totalTimeoutMs = kvoRemoteDevicesConnectTimeoutMs + kvoRemoteDevicesResponseTimeoutMs;
    const KvoHttpResponse response = co_await client.send(request);
    // Called only for its throw, the text is dropped. The log line below is thus reached only
    // after a 2xx answer.
    remoteDevicesAnswerText(response);
    if (self) {
        m_host.appendLog(device.name + (master ? QStringLiteral(" als Master-Remote gesetzt")
                                               : QStringLiteral(" ist kein Master-Remote mehr")));
    }
}

// Loads the list before the dialog exists. A failed load is logged and the dialog still opens,
// with an empty list.
QCoro::Task<> KvoControlCenter::_openRemoteDevicesDialog() {
    QPointer<KvoControlCenter> self(this);
    m_host.markHostInteraction();
    KvoRemoteDeviceList remotes;
    QString failure;
    try {
        remotes = co_await _fetchRemoteDevices();
    } catch (...) {
        failure = kvoErrorText(std::current_exception());
    }
    // The control center may have been destroyed during the await, and m_host may be reached only
    // after this check.
    if (!self) {
        co_return;
    }
    // A null text means that nothing was thrown. The failure is logged even if the page has left
    // the screen meanwhile, since that is tested afterwards.
    if (!failure.isNull()) {
        m_host.appendLog(QStringLiteral("Remote-Liste konnte nicht geladen werden: ") + failure);
    }
    if (!m_host.controlCenterMounted()) {
        co_return;
    }
    // The lambdas are plain functions that pass on the member's task, not coroutines, so their
    // captures need not outlive the call. They hold a bare this, so the state must not call them
    // once the control center is gone.
    auto* state = new KvoRemoteDevicesDialogState(
        std::move(remotes), [this]() { return _fetchRemoteDevices(); },
        [this](KvoRemoteDeviceInfo device, bool master) { return _setRemoteMaster(std::move(device), master); },
        [this](QCoro::Task<> task) {
            m_host.startUnawaited(std::move(task), QStringLiteral("Remote-Liste: Aktion fehlgeschlagen: "));
        },
        m_host.clock(), this);
    m_host.showRemoteDevicesDialog(state);
}

// Each await is followed by a new look at self and the page, as either may go away meanwhile.
QCoro::Task<> KvoControlCenter::_openRemotePairingDialog() {
    QPointer<KvoControlCenter> self(this);
    if (!m_host.serverRuns()) {
        co_await m_host.startServer();
    }
    if (!self || !m_host.controlCenterMounted()) {
        co_return;
    }
    // Asked again because the start may have failed. The dialog then opens all the same, without
    // refreshed host data.
    if (m_host.serverRuns()) {
        co_await m_host.refreshQrHostInfo();
    }
    if (self && m_host.controlCenterMounted()) {
        m_host.showRemotePairingDialog();
    }
}
