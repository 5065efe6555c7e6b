// The upload folders of the incoming folder: a running upload holds its folder, one of a program
// that was killed is swept at the next start with the bodies it received, and nothing else of the
// folder is touched.
#include "remote/kvo_upload_staging.h"
#include "store/kvo_leftover_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

bool writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

TEST(UploadStaging, AKilledUploadsFolderIsSweptAndEverythingElseStays) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString incoming = home.filePath(QStringLiteral("incoming"));
    ASSERT_TRUE(QDir().mkpath(incoming));

    // A folder as a killed program leaves it: its lock names a process that is gone.
    QProcess gone;
    gone.start(QStringLiteral("true"), {});
    ASSERT_TRUE(gone.waitForStarted(30000));
    const qint64 gonePid = gone.processId();
    ASSERT_TRUE(gone.waitForFinished(30000));
    const QString killed = incoming + QStringLiteral("/upload-kill01");
    ASSERT_TRUE(writeFile(killed + QStringLiteral("/standalone.zip"), QByteArray(4096, 'z')));
    // The lock as this program writes one, with the gone process's id in its first line.
    QByteArray lockText;
    {
        QLockFile probe(home.filePath(QStringLiteral("probe.lock")));
        ASSERT_TRUE(probe.tryLock(0));
        QFile written(home.filePath(QStringLiteral("probe.lock")));
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        lockText = written.readAll();
    }
    lockText = QByteArray::number(gonePid) + lockText.mid(lockText.indexOf('\n'));
    ASSERT_TRUE(writeFile(killed + QStringLiteral("/upload.lock"), lockText));
    // One made before uploads held a lock.
    const QString older = incoming + QStringLiteral("/upload-old001");
    ASSERT_TRUE(writeFile(older + QStringLiteral("/standalone.zip"), "zip"));
    // A host's body received by a killed run, and a package waiting for its import.
    ASSERT_TRUE(writeFile(incoming + QStringLiteral("/upload-Ab12Cd"), "body"));
    ASSERT_TRUE(writeFile(incoming + QStringLiteral("/Team-Paket.zip"), "package"));

    {
        KvoUploadStaging running(incoming);
        ASSERT_TRUE(running.isValid()) << running.errorString().toStdString();
        ASSERT_TRUE(writeFile(running.filePath(QStringLiteral("standalone.zip")), "running"));

        EXPECT_EQ(kvoSweepLeftovers(incoming, KvoLeftoverPlace::incoming), 3);
        EXPECT_FALSE(QFileInfo::exists(killed));
        EXPECT_FALSE(QFileInfo::exists(older));
        EXPECT_TRUE(QFileInfo::exists(running.filePath(QStringLiteral("standalone.zip"))))
            << "a running upload keeps its folder";
        EXPECT_FALSE(QFileInfo::exists(incoming + QStringLiteral("/upload-Ab12Cd")));
        EXPECT_TRUE(QFileInfo::exists(incoming + QStringLiteral("/Team-Paket.zip")));
    }
    EXPECT_EQ(QDir(incoming).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name),
              (QStringList{QStringLiteral("Team-Paket.zip")}))
        << "an upload that ends takes its folder with it";
    EXPECT_EQ(kvoSweepLeftovers(incoming, KvoLeftoverPlace::incoming), 0);
}
