// Where the LAN discovery's addresses come from: the pure builder over made-up interface addresses
// and the program's source. Nothing here sends a request.
#include "kvo_test_page.h"
#include "sync/kvo_pellar_candidates.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// The full text of each address is compared, so the scheme, the port and the absence of a trailing
// slash are checked as well.
QStringList candidateTexts(const QList<QUrl>& candidates) {
    QStringList texts;
    for (const QUrl& url : candidates) {
        texts.append(url.toString());
    }
    return texts;
}

// The addresses .1 to .254 of the prefix, without the skipped last parts.
QStringList candidatePrefixRun(const QString& prefix, const QList<int>& skipped) {
    // The last parts 0 and 255 are left out, so a prefix gives at most 254 addresses.
    QStringList texts;
    for (int last = 1; last <= 254; ++last) {
        if (!skipped.contains(last)) {
            texts.append(QStringLiteral("http://%1.%2:8000").arg(prefix).arg(last));
        }
    }
    return texts;
}

// KVO_LAN_SCAN_HOSTS removed for the lifetime of the object (the tests' environment sets it empty).
class PellarCandidatesScanHostsUnset {
public:
    // Both members are read in the initialiser list, before the body removes the variable. Reading
    // them any later would save an empty state.
    PellarCandidatesScanHostsUnset()
        : m_old(qgetenv("KVO_LAN_SCAN_HOSTS")), m_wasSet(qEnvironmentVariableIsSet("KVO_LAN_SCAN_HOSTS")) {
        qunsetenv("KVO_LAN_SCAN_HOSTS");
    }
    ~PellarCandidatesScanHostsUnset() {
        // Unset and empty mean different things to the program: unset makes it list the
        // interfaces, while empty gives no candidates. So a variable that was not there must not
        // come back as an empty one.
        if (m_wasSet) {
            qputenv("KVO_LAN_SCAN_HOSTS", m_old);
        }
    }

private:
    QByteArray m_old;
    // qgetenv returns an empty array for an unset variable as well as for an empty one, so the
    // value alone cannot tell them apart.
    bool m_wasSet;
};

// A candidate source's inputs over a made-up listing; records the log and how often it was listed.
struct PellarCandidatesInputsRecord {
    QList<KvoInterfaceAddress> listing;
    bool listingFails = false;
    QString detected = QStringLiteral("127.0.0.1");
    int listings = 0;
    QStringList logs;

    // The lambdas hold a pointer to this record, so it must outlive the inputs. In return, a test
    // can change the fields between calls.
    KvoPellarCandidateInputs inputs() {
        return KvoPellarCandidateInputs{
            .interfaces =
                [this]() {
                    // Counted before the throw, so a failed listing counts too.
                    ++listings;
                    if (listingFails) {
                        throw std::runtime_error("keine Schnittstellen");
                    }
                    return listing;
                },
            .detectLocalIpAddress = [this]() { return detected; },
            .log = [this](const QString& text) { logs.append(text); },
        };
    }
};

TEST(PellarCandidates, BuilderTakesThePrefixesOfUsableAddressesInOrderWithoutOwnAddresses) {
    const QList<QUrl> candidates =
        kvoPellarDiscoveryCandidates({"192.168.178.20", "10.0.0.5", "127.0.0.1", "169.254.3.3", "fe80::1"});
    // Two usable prefixes with 254 addresses each, less the own address in each: 253 + 253 = 506.
    // The loopback, link-local and IPv6 entries add nothing.
    ASSERT_EQ(candidates.size(), 506);
    EXPECT_EQ(candidateTexts(candidates),
              candidatePrefixRun("192.168.178", {20}) + candidatePrefixRun("10.0.0", {5}));

    struct Case {
        const char* name;
        QStringList addresses;
        QStringList expected;
    };
    const Case cases[] = {
        {"nothing usable",
         {"", "127.0.0.1", "169.254.1.1", "fe80::1", "10.0.0", "10.0.0.5.1", "a.b.c.d"},
         {}},
        {"two own addresses in one prefix, listed once",
         {"10.1.2.3", "10.1.2.200", "10.1.2.3"},
         candidatePrefixRun("10.1.2", {3, 200})},
        {"an own .255 or .0 takes nothing away", {"172.16.4.255"}, candidatePrefixRun("172.16.4", {})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(candidateTexts(kvoPellarDiscoveryCandidates(c.addresses)), c.expected);
    }
}

TEST(PellarCandidates, UsableHostsAreDottedIpv4OutsideLoopbackAndLinkLocal) {
    const struct {
        const char* address;
        bool usable;
    } cases[] = {
        {"192.168.178.20", true}, {"10.0.0.5", true},     {"", false},          {"127.0.0.1", false},
        {"127.8.8.8", false},     {"169.254.3.3", false}, {"fe80::1", false},   {"10.0.0", false},
        {"1.2.3.4.5", false},     {"1.2..4", false},      {"1.2.3.999", false}, {"a.b.c.d", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kvoIsUsablePellarDiscoveryHost(QString::fromLatin1(c.address)), c.usable) << c.address;
    }
}

TEST(PellarCandidates, ProgramSourceTakesExactlyTheGivenAddressesWhenTheVariableIsSet) {
    PellarCandidatesInputsRecord record;
    record.listing = {{"eth0", "192.168.178.20"}};
    {
        // The list is untidy on purpose. Blanks and the trailing slash go, the empty entry between
        // two commas is skipped, a bare address gets http and port 8000, and a given port such as
        // 18001 or 9 is kept.
        const KvoScopedEnv hosts("KVO_LAN_SCAN_HOSTS",
                                 " http://127.0.0.2:18001/, 127.0.0.3 ,,http://127.0.0.4:9");
        EXPECT_EQ(candidateTexts(kvoPellarProgramCandidates(record.inputs())),
                  QStringList({"http://127.0.0.2:18001", "http://127.0.0.3:8000", "http://127.0.0.4:9"}));
    }
    {
        // Set but empty is a valid choice that means no addresses. It must not fall through to the
        // interfaces.
        const KvoScopedEnv none("KVO_LAN_SCAN_HOSTS", QString());
        EXPECT_TRUE(kvoPellarProgramCandidates(record.inputs()).isEmpty());
    }
    EXPECT_EQ(record.listings, 0) << "with the variable set the interfaces are not even listed";
}

TEST(PellarCandidates, ProgramSourceBuildsFromTheInterfacesAndFallsBackWhenListingFails) {
    // Must live to the end of the test, since a variable that is set would take the place of every
    // listing below.
    const PellarCandidatesScanHostsUnset unset;
    PellarCandidatesInputsRecord record;
    record.listing = {{"eth0", "10.0.0.5"}, {"lo", "127.0.0.1"}};
    EXPECT_EQ(candidateTexts(kvoPellarProgramCandidates(record.inputs())), candidatePrefixRun("10.0.0", {5}));
    EXPECT_TRUE(record.logs.isEmpty());

    record.listingFails = true;
    record.detected = QStringLiteral("192.168.1.7");
    EXPECT_EQ(candidateTexts(kvoPellarProgramCandidates(record.inputs())),
              candidatePrefixRun("192.168.1", {7}));
    EXPECT_EQ(record.logs,
              QStringList({"Pellar-Netzwerkadressen konnten nicht gelesen werden: keine Schnittstellen"}));

    record.detected = QStringLiteral("127.0.0.1");
    EXPECT_TRUE(kvoPellarProgramCandidates(record.inputs()).isEmpty()) << "no usable LAN address, no sweep";
    // Each failed listing writes its own line, also when the fallback then finds nothing to use.
    EXPECT_EQ(record.logs.size(), 2);
}

TEST(PellarCandidates, DetectedAddressComesFromTheSameListingAndSurvivesItsFailure) {
    // Held empty so that a bind address from the surrounding environment cannot reach the
    // detection.
    const KvoScopedEnv bind("KVO_SERVER_BIND", QString());
    QStringList logs;
    const auto log = [&](const QString& text) { logs.append(text); };
    EXPECT_EQ(kvoDetectLocalIpAddress(
                  []() {
                      return QList<KvoInterfaceAddress>{{"eth0", "10.9.8.7"}};
                  },
                  log),
              "10.9.8.7");
    EXPECT_EQ(kvoDetectLocalIpAddress(
                  []() -> QList<KvoInterfaceAddress> { throw std::runtime_error("kaputt"); }, log),
              "127.0.0.1");
    // Only the failure is logged, the successful detection before it adds no line.
    EXPECT_EQ(logs, QStringList({"Lokale IP konnte nicht ermittelt werden: kaputt"}));
}

} // namespace
