/*
 * Tests the JSON preferences store through its file as much as through its getters. A setter has
 * to bring the file up to date before it returns, so the tests read the raw bytes after a call or
 * open a second KvoPreferences on the same path to see what a restart would find. The later tests
 * cover a large text written outside the store: beginWriteElsewhere hands out a handle, the static
 * writeElsewhere does the writing, and finishWriteElsewhere reports the outcome back to the store.
 * They make these calls in a chosen order on one thread to stand for the possible interleavings.
 */
#include "store/kvo_preferences.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace {

// A file that cannot be opened reads as empty bytes, so a missing file shows up as a failed
// comparison and not as an error of its own.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns void because ASSERT_TRUE needs it; a failure leaves this helper but not the calling
// test. The file is closed on return, so a store opened next sees the complete bytes.
void writeAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

TEST(KvoPreferences, EveryKindRoundTripsThroughTheFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("trelmon/kvo_app/kvo_preferences.json"));
    {
        KvoPreferences prefs(path);
        EXPECT_TRUE(prefs.setString(QStringLiteral("kvo_app_mode"), QStringLiteral("player")));
        // The empty entry has to survive as an element of its own, not be dropped from the list.
        EXPECT_TRUE(prefs.setStringList(QStringLiteral("kvo_list"), {QStringLiteral("ä"), QString()}));
        EXPECT_TRUE(prefs.setBool(QStringLiteral("kvo_startup_intro_enabled"), false));
        EXPECT_TRUE(prefs.setInt(QStringLiteral("kvo_startup_intro_volume"), 45));
        EXPECT_TRUE(prefs.setDouble(QStringLiteral("kvo_volume"), 0.0));
        // JSON has no form for NaN, so the setter refuses it and the key does not reach the file.
        EXPECT_FALSE(prefs.setDouble(QStringLiteral("kvo_bad"), std::numeric_limits<double>::quiet_NaN()));
    }
    const QByteArray text = readAll(path);
    EXPECT_TRUE(text.contains(R"("mirel.kvo_app_mode":"player")")) << text.toStdString();
    // The ".0" is what tells a real from an integer after reading back: getInt on this key gives
    // nothing, while getDouble accepts a stored integer.
    EXPECT_TRUE(text.contains(R"("mirel.kvo_volume":0.0)")) << "reals stay reals";
    EXPECT_FALSE(text.contains(' ')) << "compact";
    EXPECT_FALSE(text.contains("kvo_bad"));
    // Masks out the owner's bits; no right may remain for group or others.
    EXPECT_EQ(QFileInfo(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                               QFileDevice::WriteGroup | QFileDevice::WriteOther),
              QFileDevice::Permissions());

    KvoPreferences again(path);
    EXPECT_EQ(again.getString(QStringLiteral("kvo_app_mode")), QStringLiteral("player"));
    EXPECT_EQ(again.getStringList(QStringLiteral("kvo_list")), QStringList({QStringLiteral("ä"), QString()}));
    EXPECT_EQ(again.getBool(QStringLiteral("kvo_startup_intro_enabled")), false);
    EXPECT_EQ(again.getInt(QStringLiteral("kvo_startup_intro_volume")), 45);
    EXPECT_EQ(again.getDouble(QStringLiteral("kvo_startup_intro_volume")), 45.0) << "integers read as reals";
    EXPECT_EQ(again.getDouble(QStringLiteral("kvo_volume")), 0.0);
    EXPECT_FALSE(again.getInt(QStringLiteral("kvo_volume")).has_value()) << "a real is no integer";
    EXPECT_FALSE(again.getBool(QStringLiteral("kvo_app_mode")).has_value()) << "wrong kind reads as absent";
    EXPECT_FALSE(again.getString(QStringLiteral("missing")).has_value());
    // Six setters ran and one was refused, which leaves five keys, listed from the file by a fresh
    // store.
    EXPECT_EQ(again.keys().size(), 5);

    EXPECT_TRUE(again.remove(QStringLiteral("kvo_list")));
    // A new store reads the file, so this proves that the removal was saved and not just made in
    // memory.
    EXPECT_FALSE(KvoPreferences(path).contains(QStringLiteral("kvo_list")));
    EXPECT_TRUE(again.clear());
    // Clearing leaves a valid empty object behind, not a missing or empty file.
    EXPECT_EQ(readAll(path), QByteArray("{}"));
}

TEST(KvoPreferences, KeepsForeignEntriesWhenRewriting) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kvo_preferences.json"));
    // One entry lacks the store's "mirel." prefix, and the other has it but holds a kind that no
    // getter used here can read. Both must outlive a rewrite, in their old order, with the new key
    // added at the end.
    writeAll(path, R"({"other.key":{"x":1},"mirel.kvo_keep":[1,2]})");
    KvoPreferences prefs(path);
    EXPECT_FALSE(prefs.getStringList(QStringLiteral("kvo_keep")).has_value())
        << "a list of numbers is no text list";
    ASSERT_TRUE(prefs.setBool(QStringLiteral("kvo_new"), true));
    EXPECT_EQ(readAll(path),
              QByteArray(R"({"other.key":{"x":1},"mirel.kvo_keep":[1,2],"mirel.kvo_new":true})"));
}

TEST(KvoPreferences, DamagedFileGivesAnEmptyStoreAndIsKeptAside) {
    // Being well-formed is not enough: "[1,2,3]" parses but is no object, and 1e999 is beyond the
    // range of a double.
    const QByteArray damaged[] = {"{\"mirel.kvo_app_mode\":", "[1,2,3]", "\x00\x01garbage", "{\"a\":1e999}"};
    for (const QByteArray& bytes : damaged) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("kvo_preferences.json"));
        writeAll(path, bytes);
        // Loading already moves the damaged file aside, so the error and the path of the copy are
        // there before anything is set.
        KvoPreferences prefs(path);
        EXPECT_TRUE(prefs.keys().isEmpty());
        EXPECT_FALSE(prefs.lastError().isEmpty());
        ASSERT_FALSE(prefs.damagedCopyPath().isEmpty());
        EXPECT_EQ(readAll(prefs.damagedCopyPath()), bytes) << "the damaged file is kept unchanged";
        // The store stays usable after the damage: the next setter starts a new file that holds
        // just its own key.
        EXPECT_TRUE(prefs.setString(QStringLiteral("kvo_app_mode"), QStringLiteral("remote")));
        EXPECT_EQ(readAll(path), QByteArray(R"({"mirel.kvo_app_mode":"remote"})"));
    }
}

TEST(KvoPreferences, FileThatCannotBeMovedAsideIsNeverOverwritten) {
    // Root passes permission checks, so the locked folder below would not stop the move.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "permissions do not bind the super-user";
    }
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/kvo_preferences.json");
    writeAll(path, "{broken");
    // Without write permission on the folder its entries cannot be renamed, yet the file in it can
    // still be read. The store therefore sees the damage but cannot put the file aside.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    {
        KvoPreferences prefs(path);
        EXPECT_FALSE(prefs.lastError().isEmpty());
        // Saving now would destroy the one copy of the damaged content, so the setter has to
        // report failure.
        EXPECT_FALSE(prefs.setBool(QStringLiteral("kvo_x"), true));
    }
    // Gives the folder its write permission back, without which QTemporaryDir could not delete the
    // file inside.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(readAll(path), QByteArray("{broken"));
}

// A large text written on another thread: the file keeps the key's place; a setter called
// meanwhile writes the file itself (its result is the file's) and the write elsewhere keeps it.
TEST(KvoPreferences, AWriteElsewhereKeepsItsPlaceAndSettersMeanwhileReachTheFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kvo_preferences.json"));
    KvoPreferences prefs(path);
    // Saved first, so that the key has a place ahead of kvo_flag which the later write must keep.
    ASSERT_TRUE(prefs.setString(QStringLiteral("kvo_big"), QStringLiteral("old")));
    ASSERT_TRUE(prefs.setBool(QStringLiteral("kvo_flag"), false));

    std::optional<KvoPreferences::WriteElsewhere> write = prefs.beginWriteElsewhere(QStringLiteral("kvo_big"));
    ASSERT_TRUE(write.has_value());
    // The write elsewhere has begun but written nothing yet, so the file must show the new flag
    // beside the old text.
    EXPECT_TRUE(prefs.setBool(QStringLiteral("kvo_flag"), true));
    EXPECT_EQ(readAll(path), QByteArray(R"({"mirel.kvo_big":"old","mirel.kvo_flag":true})"))
        << "a setter writes the file at once";

    std::string text = "new";
    // An empty string means success. The flag set after the begin has to be in the result too; a
    // file image frozen at the begin would bring back false.
    EXPECT_EQ(KvoPreferences::writeElsewhere(*write, text), QString());
    EXPECT_EQ(text, "new") << "the text stays the caller's";
    EXPECT_EQ(readAll(path), QByteArray(R"({"mirel.kvo_big":"new","mirel.kvo_flag":true})"));

    // A setter between the write and its finish keeps the text written elsewhere.
    EXPECT_TRUE(prefs.setInt(QStringLiteral("kvo_n"), 2));
    EXPECT_EQ(readAll(path), QByteArray(R"({"mirel.kvo_big":"new","mirel.kvo_flag":true,"mirel.kvo_n":2})"));
    // Hands over the text and an empty error, after which the getter gives the new value as well.
    EXPECT_TRUE(prefs.finishWriteElsewhere(*write, text, QString()));
    EXPECT_EQ(prefs.getString(QStringLiteral("kvo_big")), QStringLiteral("new"));

    // A failed write is the store's last error; without a text the value stays.
    write = prefs.beginWriteElsewhere(QStringLiteral("kvo_big"));
    ASSERT_TRUE(write.has_value());
    // No writeElsewhere call is needed for this round: the missing text and the error message
    // alone describe the failure.
    EXPECT_FALSE(prefs.finishWriteElsewhere(*write, std::nullopt, QStringLiteral("voll")));
    EXPECT_EQ(prefs.lastError(), QStringLiteral("voll"));
    EXPECT_EQ(prefs.getString(QStringLiteral("kvo_big")), QStringLiteral("new"));
}

// A setter whose write fails while a write elsewhere is under way says so: nothing claims a
// write that never happens.
TEST(KvoPreferences, ASetterDuringAWriteElsewhereReportsItsOwnFailure) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kvo_preferences.json"));
    KvoPreferences prefs(path);
    ASSERT_TRUE(prefs.setBool(QStringLiteral("kvo_flag"), false));
    // The key has no value yet; a write elsewhere can begin for a new key too.
    std::optional<KvoPreferences::WriteElsewhere> write = prefs.beginWriteElsewhere(QStringLiteral("kvo_big"));
    ASSERT_TRUE(write.has_value());
    // A folder where the file belongs: no write can replace it.
    ASSERT_TRUE(QFile::remove(path));
    // Creates both levels, so the preferences path itself becomes a folder that is not empty.
    ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/blocked")));

    EXPECT_FALSE(prefs.setBool(QStringLiteral("kvo_flag"), true));
    // Only the fixed start of the message is compared, as the rest depends on the cause.
    EXPECT_TRUE(prefs.lastError().startsWith(QStringLiteral("Einstellungen konnten nicht gespeichert werden: ")))
        << prefs.lastError().toStdString();
    std::string text = "new";
    // The write elsewhere meets the same obstacle and returns its own error text.
    EXPECT_FALSE(KvoPreferences::writeElsewhere(*write, text).isEmpty());
}

// The owner's own value of the key, set after a write elsewhere began, is newer than that write's
// text: the file and the store keep it, whether it came before or after the write.
TEST(KvoPreferences, TheOwnersValueSetAfterTheBeginWinsOverTheWriteElsewhere) {
    for (const bool ownerFirst : {true, false}) {
        SCOPED_TRACE(ownerFirst ? "owner before the write" : "owner after the write");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("kvo_preferences.json"));
        KvoPreferences prefs(path);
        std::optional<KvoPreferences::WriteElsewhere> write =
            prefs.beginWriteElsewhere(QStringLiteral("kvo_big"));
        ASSERT_TRUE(write.has_value());
        std::string text = "save";
        // In the first order the write finds its text outdated and skips the file. In the second
        // it does write "save", which the owner's setter then replaces. Both must end with "owner"
        // in the file.
        if (ownerFirst) {
            ASSERT_TRUE(prefs.setString(QStringLiteral("kvo_big"), QStringLiteral("owner")));
            EXPECT_EQ(KvoPreferences::writeElsewhere(*write, text), QString());
            // The emptied text is the signal for a skipped write, since the returned error is
            // empty in both cases.
            EXPECT_TRUE(text.empty()) << "nothing written for a text the owner replaced";
        } else {
            EXPECT_EQ(KvoPreferences::writeElsewhere(*write, text), QString());
            ASSERT_TRUE(prefs.setString(QStringLiteral("kvo_big"), QStringLiteral("owner")));
        }
        EXPECT_EQ(readAll(path), QByteArray(R"({"mirel.kvo_big":"owner"})"));
        // A skipped write is passed on as no text at all, because an empty string would count as a
        // value. In the other order "save" is handed over, and the store must still prefer the
        // owner's value.
        EXPECT_TRUE(prefs.finishWriteElsewhere(
            *write, text.empty() ? std::nullopt : std::optional<std::string>(text), QString()));
        EXPECT_EQ(prefs.getString(QStringLiteral("kvo_big")), QStringLiteral("owner"));
    }
}

// UTF-8 texts are stored as given, in one write in the given order, and a shorter text written
// over a longer one (into its room) leaves nothing of the longer one behind.
TEST(KvoPreferences, Utf8TextsAreStoredAsGivenInOneWrite) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kvo_preferences.json"));
    KvoPreferences prefs(path);
    ASSERT_TRUE(prefs.setBool(QStringLiteral("kvo_flag"), true));
    // Long enough to leave plenty of old bytes for the later short text to cover, with quotes that
    // need escaping in JSON and a letter outside ASCII.
    const std::string longText = std::string(5000, 'x') + "\"ä\"";
    ASSERT_TRUE(
        prefs.setUtf8Strings({{QStringLiteral("kvo_b"), longText}, {QStringLiteral("kvo_a"), "eins"}}));
    EXPECT_EQ(prefs.getUtf8(QStringLiteral("kvo_b")), std::optional<std::string_view>(longText));
    EXPECT_EQ(prefs.getString(QStringLiteral("kvo_a")), QStringLiteral("eins"));
    EXPECT_EQ(prefs.getUtf8(QStringLiteral("kvo_flag")), std::nullopt) << "not a text";
    EXPECT_EQ(prefs.getUtf8(QStringLiteral("kvo_none")), std::nullopt);

    // Shortens one text and turns the boolean into a text. Both keys keep their places, so the
    // order in the file stays flag, b, a.
    ASSERT_TRUE(
        prefs.setUtf8Strings({{QStringLiteral("kvo_b"), "kurz"}, {QStringLiteral("kvo_flag"), "Text"}}));
    EXPECT_EQ(readAll(path),
              QByteArray(R"({"mirel.kvo_flag":"Text","mirel.kvo_b":"kurz","mirel.kvo_a":"eins"})"));
    // Parsing the file again would fail or give another value if part of the long text were left
    // behind.
    KvoPreferences reread(path);
    EXPECT_EQ(reread.getUtf8(QStringLiteral("kvo_b")), std::optional<std::string_view>("kurz"));
}
