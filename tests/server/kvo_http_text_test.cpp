// Texts the server writes and reads: header values from file names, the answer head, JSON bodies.
#include "server/kvo_http_header_text.h"
#include "server/kvo_http_server_response.h"
#include "server/kvo_json_request.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Checks the encoding in both directions: the header value against a fixed text, and the decoded
// value against the name without its control characters.
TEST(HttpHeaderTextTest, DownloadFileNamesBecomePlainAsciiWithoutControlCharacters) {
    struct Case {
        QString name;
        QByteArray expected; // the file name parameter's value
    };
    // Control characters vanish, including U+0085, which is C2 85 in UTF-8. Other non-ASCII
    // characters become percent-encoded UTF-8 bytes. A quote or backslash is encoded because it
    // would end or escape the quoted value, and the percent sign itself because "100%" could not
    // be decoded reliably otherwise.
    const Case cases[] = {
        {QStringLiteral("Lied 1.mp3"), "Lied 1.mp3"},
        {QStringLiteral("a\r\nSet-Cookie: x=1.mp3"), "aSet-Cookie: x=1.mp3"},
        {QStringLiteral("tab\there\x7f.mp3"), "tabhere.mp3"},
        {QString::fromUtf8("\xc2\x85nel.mp3"), "nel.mp3"},
        {QString::fromUtf8("Tanz \xc3\xa4.mp3"), "Tanz %C3%A4.mp3"},
        {QString::fromUtf8("\xf0\x9f\x8e\xb5.mp3"), "%F0%9F%8E%B5.mp3"},
        {QStringLiteral("100%.mp3"), "100%25.mp3"},
        {QStringLiteral("Ab \"c\\d\".apk"), "Ab %22c%5Cd%22.apk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(kvoAttachmentDisposition(c.name), "attachment; filename=\"" + c.expected + '"');
        // Reading it back gives the name without its control characters.
        QString withoutControls;
        // Walks UTF-16 units, so U+1F3B5 appears as two surrogates, D83C and DFB5. Both lie above
        // the excluded ranges and are kept.
        for (const QChar ch : c.name) {
            if (ch.unicode() >= 0x20 && ch.unicode() != 0x7F &&
                !(ch.unicode() >= 0x80 && ch.unicode() <= 0x9F)) {
                withoutControls += ch;
            }
        }
        EXPECT_EQ(QString::fromUtf8(QByteArray::fromPercentEncoding(c.expected)), withoutControls);
    }
}

// Compares whole heads byte by byte, so any additional line, a cross-origin header among them,
// fails the test.
TEST(HttpResponseHeadTest, HeadCarriesFramingAndNoInjectedLinesOrCrossOriginGrants) {
    KvoHttpServerResponse response = KvoHttpServerResponse::json(KvoJson{{"ok", true}});
    // Without its CR and LF the value stays on one line, and the text after them cannot become a
    // header of its own.
    response.setHeader("x-korvanto-file-name", "a\r\nSet-Cookie: evil=1");
    // The 999 must lose against the length of 11 passed below: a wrong length would make the
    // client misread where the body ends.
    response.setHeader("Content-Length", "999");
    const QByteArray head = kvoHttpResponseHead(response, 11, true);
    EXPECT_EQ(head, "HTTP/1.1 200 OK\r\n"
                    "Content-Type: application/json; charset=utf-8\r\n"
                    "x-korvanto-file-name: aSet-Cookie: evil=1\r\n"
                    "Content-Length: 11\r\n"
                    "Connection: keep-alive\r\n"
                    "\r\n");
    // A 204 answer has no body, so neither Content-Length nor Content-Type is expected, even
    // though a length of 0 is passed.
    const QByteArray options = kvoHttpResponseHead(KvoHttpServerResponse::options(), 0, false);
    EXPECT_EQ(options, "HTTP/1.1 204 No Content\r\n"
                       "Allow: GET, POST, OPTIONS\r\n"
                       "Connection: close\r\n"
                       "\r\n");
}

// An empty or blank body counts as an empty object; anything else must be a valid JSON object.
// 1e400 is well-formed but beyond the range of a double, NaN and Infinity are not JSON, and the
// byte FF cannot occur in UTF-8.
TEST(JsonRequestTest, BodiesAreReadAsObjectsOrRefused) {
    struct Case {
        QByteArray body;
        std::optional<KvoJson> expected; // nullopt: refused
        const char* error = "";
    };
    const Case cases[] = {
        {"", KvoJson::object()},
        {" \r\n\t", KvoJson::object()},
        {R"({"action":"seek_main","pos":12.5})", KvoJson{{"action", "seek_main"}, {"pos", 12.5}}},
        {"[1,2]", std::nullopt, "Ungueltiger JSON Body"},
        {"\"text\"", std::nullopt, "Ungueltiger JSON Body"},
        {"{\"a\":", std::nullopt, "Ungueltiger JSON Body"},
        {R"({"pos":1e400})", std::nullopt, "Ungueltiger JSON Body"},
        {R"({"pos":NaN})", std::nullopt, "Ungueltiger JSON Body"},
        {R"({"pos":-Infinity})", std::nullopt, "Ungueltiger JSON Body"},
        {"{\"name\":\"\xff\"}", std::nullopt, "UTF-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        KvoHttpServerRequest request;
        request.body = c.body;
        if (c.expected) {
            EXPECT_EQ(kvoReadJsonRequest(request), *c.expected);
            continue;
        }
        try {
            kvoReadJsonRequest(request);
            // Reached when nothing was thrown, so a body accepted by mistake does not pass
            // silently.
            ADD_FAILURE() << "not refused";
        } catch (const std::runtime_error& error) {
            // Looks for a fragment, so the rest of the message may change without breaking the
            // test.
            EXPECT_NE(std::string(error.what()).find(c.error), std::string::npos) << error.what();
        }
    }
}

} // namespace
