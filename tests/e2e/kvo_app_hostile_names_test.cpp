// Names and ids from hostile devices against the built program on loopback: a flood of long
// remote ids, a host name with control and direction characters, and a package file name that
// tries to add its own download parameter.
#include "kvo_app_host.h"
#include "kvo_content_disposition.h"
#include "kvo_test_page.h"

#include "util/kvo_json.h"

namespace {

class HostileNames : public AppServer {};

constexpr qsizetype longText = 60'000;
// The registry keeps ids and names of at most 128 characters and at most 512 remotes, so one
// remote adds at most this many bytes to the state document: the capped id and name (ASCII here)
// and the fixed keys (source, role, ip, online, lastSeen).
constexpr qsizetype maxBytesPerRemote = 512;
constexpr qsizetype registryCapacity = 512;

} // namespace

TEST_F(HostileNames, ManyLongRemoteIdsKeepTheStateDocumentSmall) {
    startHost();
    const qsizetype emptyDocument = get("/api/state").body.size();
    // 300 remotes, each with an id of 60,000 characters that differ in their first characters, as a
    // hostile device would send them (a longer request head is refused by the server).
    for (int i = 0; i < 300; ++i) {
        const QByteArray number = QByteArray::number(i).rightJustified(3, '0');
        const RawResponse response = get("/api/remote_profile?cid=" + number + QByteArray(longText, 'x'));
        ASSERT_EQ(response.status, 200) << i;
    }
    RawResponse response = get("/api/state");
    KvoJson document = json(response);
    ASSERT_EQ(document["remotes"].size(), 300u);
    for (const KvoJson& remote : document["remotes"]) {
        EXPECT_EQ(remote["id"].get<std::string>().size(), 128u);
    }
    EXPECT_LT(response.body.size(), emptyDocument + 300 * maxBytesPerRemote) << response.body.size();

    // More short ids: the registry stops at its capacity.
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(get("/api/remote_profile?cid=short-" + QByteArray::number(i)).status, 200) << i;
    }
    response = get("/api/state");
    document = json(response);
    EXPECT_EQ(document["remotes"].size(), static_cast<std::size_t>(registryCapacity));
    EXPECT_LT(response.body.size(), emptyDocument + registryCapacity * maxBytesPerRemote)
        << response.body.size();
}

TEST_F(HostileNames, HostNameIsStoredWithoutControlOrDirectionCharactersAndCapped) {
    startHost();
    KvoJson answer = json(post("/api/host_name", R"({"name":"A\nB\u0000C\u202eD"})"));
    EXPECT_EQ(answer["hostName"], "A BCD");
    EXPECT_EQ(state()["hostName"], "A BCD");
    EXPECT_EQ(json(get("/api/ip"))["host_name"], "A BCD");

    answer = json(post("/api/host_name", R"({"hostName":")" + QByteArray(longText, 'h') + R"("})"));
    EXPECT_EQ(answer["hostName"], std::string(64, 'h'));
    EXPECT_EQ(state()["hostName"], std::string(64, 'h'));
}

TEST_F(HostileNames, PackageFileNameCannotAddADownloadParameter) {
    const QString fileName = QStringLiteral("korvanto_9\"; filename*=UTF-8''evil.sh; x=\".deb");
    const QString deb = home.filePath(fileName);
    kvoWriteTestFile(deb, "DEB");
    KvoScopedEnv debPath("KVO_LINUX_DEB_PATH", deb);
    startHost();
    const RawResponse response = get("/korvanto.deb");
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, QByteArray("DEB"));
    const KvoContentDisposition disposition =
        kvoParseContentDisposition(response.header("content-disposition"));
    EXPECT_EQ(disposition.type, "attachment");
    ASSERT_EQ(disposition.parameters.size(), 1) << response.header("content-disposition").toStdString();
    EXPECT_EQ(disposition.parameters.first().first, "filename");
    EXPECT_EQ(QString::fromUtf8(QByteArray::fromPercentEncoding(disposition.parameters.first().second)),
              fileName);
}
