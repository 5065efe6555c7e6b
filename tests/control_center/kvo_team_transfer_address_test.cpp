// What a receiving host makes of a scanned or typed sender, and the address and payload a sender shows.
#include "control_center/kvo_team_transfer_address.h"

#include "util/kvo_json.h"

#include <gtest/gtest.h>

// Each accepted row ends on the path /api/team_package: the input's own path, user info and
// fragment are dropped, its query is kept, and a missing port becomes 8000.
TEST(KvoTeamTransferAddress, normalisesEverySenderFormToThePackageRoute) {
    struct Case {
        const char* input;
        const char* expected; // empty: refused
    };
    const Case cases[] = {
        {"192.168.178.101", "http://192.168.178.101:8000/api/team_package"},
        {"  192.168.178.101:8123  ", "http://192.168.178.101:8123/api/team_package"},
        {"https://halle.local/some/path?teamId=a&x=1#frag",
         "https://halle.local:8000/api/team_package?teamId=a&x=1"},
        {"http://user:pw@10.0.0.2:9000/api/team_package?teamId=a&teamId=b",
         "http://10.0.0.2:9000/api/team_package?teamId=a&teamId=b"},
        {"http://10.0.0.2:8000/coach/?teamId=t1", "http://10.0.0.2:8000/api/team_package?teamId=t1"},
        {"10.0.0. 2: 80 00", "http://10.0.0.2:8000/api/team_package"},
        {R"({"type":"korvanto-team-sender","version":1,"url":" http://10.0.0.5:8000/api/team_package?teamId=x ",)"
         R"("hostName":"H","teamCount":1})",
         "http://10.0.0.5:8000/api/team_package?teamId=x"},
        {R"({"type":"other","url":"10.0.0.6"})", "http://10.0.0.6:8000/api/team_package"},
        {R"({"target":" 10.0.0.7:8001 "})", "http://10.0.0.7:8001/api/team_package"},
        {R"({"type":"korvanto-team-receiver","url":"10.0.0.8"})", ""},
        {"", ""},
        {"   ", ""},
        {"http://", ""},
        {"http://[bad", ""},
    };
    for (const Case& c : cases) {
        const std::optional<QUrl> result = normalizeTeamPackageSourceUri(QString::fromUtf8(c.input));
        if (QByteArray(c.expected).isEmpty()) {
            // The streamed text is evaluated only when the expectation fails, which is when the
            // result holds a URL, so the dereference never meets an empty optional.
            EXPECT_FALSE(result.has_value()) << c.input << " -> " << result->toString().toStdString();
        } else {
            // Must be fatal, because the next line dereferences the result; a failure here also
            // skips the remaining rows.
            ASSERT_TRUE(result.has_value()) << c.input;
            EXPECT_EQ(result->toString(QUrl::FullyEncoded).toStdString(), c.expected) << c.input;
        }
    }
}

TEST(KvoTeamTransferAddress, theWholeLibraryAsASetGivesNoQueryAndASubsetOneIdEachInSelectionOrder) {
    const QStringList library{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c d")};
    // The selection order differs from the library's, so only a comparison as sets can leave the
    // query out. The base ends in a slash here and has none below, and both give a single slash
    // before "api".
    EXPECT_EQ(kvoTeamPackageAddress(QStringLiteral("http://127.0.0.2:8000/"),
                                    {QStringLiteral("c d"), QStringLiteral("a"), QStringLiteral("b")},
                                    library)
                  .toString(QUrl::FullyEncoded),
              QStringLiteral("http://127.0.0.2:8000/api/team_package"));
    // The id "a&=" is not in the library and still goes out; its & and = must be encoded as %26
    // and %3D, or they would split the query.
    EXPECT_EQ(kvoTeamPackageAddress(QStringLiteral("http://127.0.0.2:8000"),
                                    {QStringLiteral("c d"), QStringLiteral("a&=")}, library)
                  .toString(QUrl::FullyEncoded),
              QStringLiteral("http://127.0.0.2:8000/api/team_package?teamId=c%20d&teamId=a%26%3D"));
    // Trimming comes before the duplicate check: " a " becomes "a", so the later "a" is dropped,
    // as is the empty id.
    EXPECT_EQ(
        kvoTeamTransferIds({QStringLiteral(" a "), QString(), QStringLiteral("b"), QStringLiteral("a")}),
        (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

TEST(KvoTeamTransferAddress, thePayloadKeepsItsKeyOrderAndNormalisesBackToItsAddress) {
    const QUrl address(QStringLiteral("http://127.0.0.2:8000/api/team_package?teamId=x"));
    const QString payload = kvoTeamSenderPayload(address, QStringLiteral("Halle \"2\""), 1);
    // Comparing the whole text, not parsed JSON, is what pins the key order and the escaped quotes
    // in the host name.
    EXPECT_EQ(payload, QStringLiteral(R"({"type":"korvanto-team-sender","version":1,)"
                                      R"("url":"http://127.0.0.2:8000/api/team_package?teamId=x",)"
                                      R"("hostName":"Halle \"2\"","teamCount":1})"));
    EXPECT_EQ(normalizeTeamPackageSourceUri(payload), address);
}
