/*
 * Checks how the team library finds the audio for its two special trainings and for the count
 * tracks. Each test builds folders under a test root, runs a search or a folder choice and
 * compares the file names, the log lines and the stored preference. A chosen folder takes
 * precedence over the built-in one in the runtime library, so the results depend on the folder
 * setting and on what exists on disk at the time of the call.
 */
#include "kvo_fake_file_picker.h"
#include "kvo_test_page.h"
#include "store/kvo_file_picker.h"
#include "store/kvo_special_folders.h"
#include "store/kvo_store_error.h"
#include "store/kvo_team_library.h"

#include <QDir>
#include <QFileInfo>

#include <qcorotask.h>

#include <gtest/gtest.h>

namespace {

using FakeFilePicker = KvoFakeFilePicker;

// Strips the folders but keeps the order, so the checks cover the sorting without depending on the
// test root.
QStringList fileNames(const QStringList& paths) {
    QStringList names;
    for (const QString& path : paths) {
        names << QFileInfo(path).fileName();
    }
    return names;
}

struct SpecialFixture {
    KvoTestPage t;
    // Derived from the test root above, so the declaration order matters: members are initialised
    // from top to bottom.
    QString runtime = t.root.path() + QStringLiteral("/korvanto_runtime");
    QString runtimeLibrary = runtime + QStringLiteral("/library");

    // Only the path is set and no folder is created. A test that writes nothing thus runs without
    // a runtime library.
    SpecialFixture() { t.page->_runtimeDir = runtime; }
    KorvantoDesktopPageState& page() { return *t.page; }
    QStringList find(const QString& kind) {
        return QCoro::waitFor(page().teamLibrary().findSpecialTracks(kind));
    }
    // Log lines start with a varying part that closes with "] ", so tests compare the end of the
    // line. An empty log gives an empty string.
    QString lastLog() const { return t.page->_logs.isEmpty() ? QString() : t.page->_logs.last(); }
};

} // namespace

TEST(DesktopPageSpecialFolders, BuiltInFoldersMatchTheKindIgnoringCaseAndListAudioSorted) {
    SpecialFixture f;
    // The folder is in upper case while the kind is asked for in lower case. Of the five files,
    // the picture and the text file are left out, which gives the 3 in the log line.
    for (const char* name : {"b.mp3", "A.wav", "a.ogg", "cover.jpg", "notes.txt"}) {
        kvoWriteFileBytes(f.runtimeLibrary + QStringLiteral("/TABATA/") + QLatin1String(name), "x");
    }
    // Lies one level deeper and must not be listed, since subfolders are not searched.
    kvoWriteFileBytes(f.runtimeLibrary + QStringLiteral("/TABATA/sub/deep.mp3"), "x");
    kvoWriteFileBytes(f.runtimeLibrary + QStringLiteral("/Sally/s.flac"), "x");

    // Capitals sort before small letters here. Ignoring case, "a.ogg" would come before "A.wav".
    EXPECT_EQ(fileNames(f.find(QStringLiteral("tabata"))), (QStringList{"A.wav", "a.ogg", "b.mp3"}));
    EXPECT_TRUE(f.lastLog().endsWith(QStringLiteral("] Power Intervall: 3 Audiodateien gefunden")));
    EXPECT_EQ(fileNames(f.find(QStringLiteral("sally"))), QStringList{"s.flac"});
    EXPECT_EQ(fileNames(f.find(QStringLiteral("anything"))), (QStringList{"A.wav", "a.ogg", "b.mp3"}))
        << "any other kind is tabata";
}

TEST(DesktopPageSpecialFolders, ChosenFolderFirstAMissingOneIsLoggedAndTheBuiltInUsed) {
    SpecialFixture f;
    kvoWriteFileBytes(f.runtimeLibrary + QStringLiteral("/tabata/builtin.mp3"), "x");
    const QString own = f.t.root.path() + QStringLiteral("/own sally");
    QDir().mkpath(own);
    kvoWriteFileBytes(own + QStringLiteral("/readme.txt"), "x");

    // The spaces around the path must be trimmed, or the folder would not be found.
    f.page().teamLibrary().setSpecialSallyFolder(QStringLiteral("  ") + own + QStringLiteral(" "));
    // An existing folder without audio is a valid choice with zero results, logged as a count and
    // not as a missing folder.
    EXPECT_TRUE(f.find(QStringLiteral("sally")).isEmpty());
    EXPECT_TRUE(f.lastLog().endsWith(QStringLiteral("] Kraft Ausdauer: 0 Audiodateien gefunden")));

    const QString gone = f.t.root.path() + QStringLiteral("/gone");
    f.page().teamLibrary().setSpecialTabataFolder(gone);
    EXPECT_EQ(fileNames(f.find(QStringLiteral("tabata"))), QStringList{"builtin.mp3"});
    // The missing folder is logged first and the count of the built-in folder after it, so the
    // message is second from the end.
    EXPECT_TRUE(f.page()
                    ._logs.at(f.page()._logs.size() - 2)
                    .endsWith(QStringLiteral("] Power Intervall Ordner nicht gefunden: ") + gone));
    EXPECT_EQ(f.page().teamLibrary().specialTabataFolder(), gone) << "the setting stays";
}

TEST(DesktopPageSpecialFolders, NoRuntimeOrNoFolderGivesNothingAndListingErrorsAreLogged) {
    SpecialFixture f;
    EXPECT_TRUE(f.find(QStringLiteral("tabata")).isEmpty()) << "no runtime library";
    QDir().mkpath(f.runtimeLibrary + QStringLiteral("/other"));
    EXPECT_TRUE(f.find(QStringLiteral("tabata")).isEmpty()) << "no tabata folder";
    // A missing library or folder is an ordinary state and leaves no log line, not even a count of
    // 0.
    EXPECT_TRUE(f.page()._logs.isEmpty());

    // Replaces the directory listing with one that throws. The search must catch this, log it and
    // return an empty list instead of failing.
    f.page().teamLibrary().setDirectoryLister([](const QString& folder) -> std::optional<QList<KvoDirEntry>> {
        throw KvoStoreError(QStringLiteral("Ordner konnte nicht gelesen werden: ") + folder);
    });
    EXPECT_TRUE(f.find(QStringLiteral("tabata")).isEmpty());
    EXPECT_TRUE(f.lastLog().contains(
        QStringLiteral("] Special-Ordner konnte nicht gelesen werden: Ordner konnte nicht gelesen werden: ") +
        f.runtimeLibrary));
}

TEST(DesktopPageSpecialFolders, PickingStoresAnExistingFolderResettingReturnsToTheBuiltIn) {
    SpecialFixture f;
    FakeFilePicker picker;
    f.page().setFilePicker(&picker);
    const QString chosen = f.t.root.path() + QStringLiteral("/Musik/Tabata");
    QDir().mkpath(chosen);

    // A path that does not exist is logged and not stored, so the earlier setting would stay in
    // force.
    picker.answer = f.t.root.path() + QStringLiteral("/missing");
    QCoro::waitFor(f.page().teamLibrary().pickSpecialFolder(QStringLiteral("tabata")));
    EXPECT_EQ(picker.lastTitle, QStringLiteral("Power Intervall Ordner auswählen"));
    EXPECT_FALSE(picker.lastInitial.has_value());
    EXPECT_TRUE(
        f.lastLog().endsWith(QStringLiteral("] Power Intervall Ordner nicht gefunden: ") + *picker.answer));
    EXPECT_FALSE(f.t.preferences->contains(QStringLiteral("kvo_special_tabata_folder")));

    // Cancelling gives no value, and a blank path is treated the same way: the setting stays
    // empty.
    for (const std::optional<QString>& nothing :
         {std::optional<QString>(), std::optional<QString>(QStringLiteral("  "))}) {
        picker.answer = nothing;
        QCoro::waitFor(f.page().teamLibrary().pickSpecialFolder(QStringLiteral("tabata")));
        EXPECT_TRUE(f.page().teamLibrary().specialTabataFolder().isEmpty());
    }

    picker.answer = chosen;
    QCoro::waitFor(f.page().teamLibrary().pickSpecialFolder(QStringLiteral("tabata")));
    EXPECT_EQ(f.page().teamLibrary().specialTabataFolder(), chosen);
    // The choice is kept in the preferences as well as in the library.
    EXPECT_EQ(f.t.preferences->getString(QStringLiteral("kvo_special_tabata_folder")), chosen);
    EXPECT_TRUE(f.lastLog().endsWith(QStringLiteral("] Power Intervall Ordner gespeichert: ") + chosen));
    QCoro::waitFor(f.page().teamLibrary().pickSpecialFolder(QStringLiteral("tabata")));
    EXPECT_EQ(picker.lastInitial, chosen) << "the picker opens at the chosen folder";

    QCoro::waitFor(f.page().teamLibrary().resetSpecialFolder(QStringLiteral("tabata")));
    EXPECT_TRUE(f.page().teamLibrary().specialTabataFolder().isEmpty());
    // Resetting removes the key instead of storing an empty text, and leaves the setting of the
    // other training alone.
    EXPECT_FALSE(f.t.preferences->contains(QStringLiteral("kvo_special_tabata_folder")));
    EXPECT_TRUE(f.lastLog().endsWith(QStringLiteral("] Power Intervall nutzt wieder den Standardordner.")));
    EXPECT_TRUE(f.page().teamLibrary().specialSallyFolder().isEmpty());
}

TEST(DesktopPageSpecialFolders, CountTrackListingTakesAudioFilesSortedByName) {
    SpecialFixture f;
    const QString cadenzo = f.runtimeLibrary + QStringLiteral("/Cadenzo");
    // These names are sorted ignoring case, giving a, B, c. Sorting capitals first would put B at
    // the front.
    for (const char* name : {"c.mp3", "B.mp3", "a.mp3", "cover.png"}) {
        kvoWriteFileBytes(cadenzo + QLatin1Char('/') + QLatin1String(name), "x");
    }
    kvoWriteFileBytes(cadenzo + QStringLiteral("/sub/d.mp3"), "x");
    const QList<KvoCadenzoTrackEntry> entries =
        QCoro::waitFor(f.page().teamLibrary().listCadenzoFiles(cadenzo));
    QStringList summary;
    for (const KvoCadenzoTrackEntry& entry : entries) {
        summary << entry.relativePath + QLatin1Char('|') + entry.name + QLatin1Char('|') + entry.path;
    }
    // The relative path starts with the name of the listed folder itself, and the display name
    // drops the extension: "a.mp3" gives "Cadenzo/a.mp3" and "a".
    EXPECT_EQ(summary,
              (QStringList{"Cadenzo/a.mp3|a|" + cadenzo + "/a.mp3", "Cadenzo/B.mp3|B|" + cadenzo + "/B.mp3",
                           "Cadenzo/c.mp3|c|" + cadenzo + "/c.mp3"}));
    // A folder that does not exist gives an empty list, not an error.
    EXPECT_TRUE(
        QCoro::waitFor(f.page().teamLibrary().listCadenzoFiles(f.runtimeLibrary + QStringLiteral("/none")))
            .isEmpty());
}
