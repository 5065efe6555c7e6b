#include "kvo_fuzz_targets.h"

#include "server/kvo_http_request_parser.h"

#include <QTemporaryDir>
#include <QTemporaryFile>

#include <vector>

namespace {

// Routes by path as the host's plan does in kind: a refused route, a small cap, a file upload, and
// JSON bodies in memory for everything else.
class FuzzHandler final : public KvoHttpHandler {
public:
    KvoHttpBodyPlan planBody(const KvoHttpServerRequest& head) const override {
        KvoHttpBodyPlan plan;
        if (head.path.startsWith("/refuse")) {
            plan.refusal = KvoHttpServerResponse::error(501, QStringLiteral("not_implemented"));
        } else if (head.path.startsWith("/small")) {
            plan.maxBytes = 16;
        } else if (head.path.startsWith("/upload")) {
            plan.mode = KvoHttpBodyPlan::Mode::File;
            plan.maxBytes = 64 * 1024;
        }
        return plan;
    }
    QCoro::Task<KvoHttpServerResponse> handle(KvoHttpServerRequest) override {
        co_return KvoHttpServerResponse::noContent();
    }
};

// What a parser made of the input, in a form that can be compared.
struct Outcome {
    QList<QByteArray> requests; // one line of facts per request
    int refusalStatus = 0;
    QByteArray refusalBody;
    int continues = 0;
};

QByteArray describe(const KvoHttpServerRequest& request, bool keepAlive) {
    QByteArray facts = request.method + ' ' + request.target + ' ' + request.path + '?' + request.query;
    for (const auto& [name, value] : request.headers) {
        facts += '|' + name + ':' + value;
    }
    QByteArray body = request.body;
    if (request.bodyFile) {
        request.bodyFile->flush();
        request.bodyFile->seek(0);
        body = request.bodyFile->readAll();
    }
    facts += '#' + QByteArray::number(request.bodySize) + '#' + body.toHex() + (keepAlive ? "+k" : "-k");
    return facts;
}

// Feeds the input in pieces of the given size (0: at once), as a connection reads it: every
// request is answered at once, the rest of what has arrived is parsed after it, and the connection
// ends after a refusal or a request that does not keep it open.
QString parse(const QByteArray& input, qsizetype piece, Outcome& outcome) {
    static const QTemporaryDir uploads;
    const FuzzHandler handler;
    KvoHttpRequestParser parser(handler, QHostAddress(QHostAddress::LocalHost), uploads.path(),
                                {[&outcome]() { ++outcome.continues; }, [](const QString&) {}, {}});
    QByteArray pending;
    for (qsizetype offset = 0; offset < input.size();) {
        const qsizetype take = piece == 0 ? input.size() - offset : qMin(piece, input.size() - offset);
        pending += input.mid(offset, take);
        offset += take;
        while (!pending.isEmpty()) {
            KvoHttpRequestParser::Step step = parser.next(pending);
            if (step.refusal) {
                outcome.refusalStatus = step.refusal->status;
                outcome.refusalBody = step.refusal->body;
                return step.refusal->closeConnection ? QString()
                                                     : QStringLiteral("a refusal that keeps the connection");
            }
            if (!step.request) {
                break; // the rest of a request is still to come
            }
            const KvoHttpServerRequest& request = *step.request;
            const qint64 cap = request.path.startsWith("/small") ? 16 : kvoHttpMaxJsonBodyBytes;
            if (request.bodySize > cap) {
                return QStringLiteral("a body past its cap was taken");
            }
            if (request.target.size() > kvoHttpMaxHeaderBytes) {
                return QStringLiteral("a head past its cap was taken");
            }
            if (!request.bodyFile && request.body.size() != request.bodySize) {
                return QStringLiteral("the body size does not match the body");
            }
            outcome.requests.append(describe(request, step.keepAlive));
            if (!step.keepAlive) {
                return {};
            }
        }
    }
    return {};
}

} // namespace

QString kvoFuzzHttpRequestParser(const std::uint8_t* data, std::size_t size, KvoFuzzHttpSummary* summary) {
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    Outcome whole;
    QString problem = parse(input, 0, whole);
    if (!problem.isEmpty()) {
        return problem;
    }
    // The piece size comes from the input, so a run is repeatable from the input alone.
    const qsizetype piece = 1 + static_cast<qsizetype>(size % 7);
    Outcome pieces;
    problem = parse(input, piece, pieces);
    if (!problem.isEmpty()) {
        return problem;
    }
    if (whole.requests != pieces.requests || whole.refusalStatus != pieces.refusalStatus ||
        whole.refusalBody != pieces.refusalBody || whole.continues != pieces.continues) {
        return QStringLiteral("the input parses differently in pieces of %1 bytes").arg(piece);
    }
    if (summary != nullptr) {
        *summary = {static_cast<int>(whole.requests.size()), whole.refusalStatus};
    }
    return {};
}

#ifdef KVO_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString problem = kvoFuzzHttpRequestParser(data, size);
    if (!problem.isEmpty()) {
        qFatal("%s", qPrintable(problem));
    }
    return 0;
}
#endif
