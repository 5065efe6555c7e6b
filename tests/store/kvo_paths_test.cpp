/*
 * Checks where the program keeps its data, preferences and waveform cache, and how it finds its
 * runtime folder. The first test drives the path functions purely through environment variables,
 * which belong to the whole process, so EnvCase swaps them in for one table row and restores them
 * before the next. The search for the runtime folder is tested twice: once as a plain list of
 * candidate paths, where order is what matters, and once against real folders in a temporary
 * directory.
 */
#include "store/kvo_paths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// Sets a group of variables for one case and puts the old values back afterwards.
class EnvCase {
public:
    // A null value unsets the variable, while an empty string sets it to empty; the table needs
    // both, since they are different states that should lead to the same fallback. The old state
    // is recorded before the change, or the destructor would restore the test's own values.
    explicit EnvCase(const std::map<std::string, const char*>& values) {
        for (const auto& [name, value] : values) {
            m_saved.push_back({name, qEnvironmentVariableIsSet(name.c_str()), qgetenv(name.c_str())});
            if (value) {
                qputenv(name.c_str(), value);
            } else {
                qunsetenv(name.c_str());
            }
        }
    }
    ~EnvCase() {
        for (const auto& saved : m_saved) {
            if (saved.had) {
                qputenv(saved.name.c_str(), saved.value);
            } else {
                qunsetenv(saved.name.c_str());
            }
        }
    }

private:
    // The flag is kept beside the value because qgetenv gives empty bytes both for an unset
    // variable and for an empty one.
    struct Saved {
        std::string name;
        bool had;
        QByteArray value;
    };
    std::vector<Saved> m_saved;
};

} // namespace

TEST(KvoPaths, DataRootPreferencesAndCacheFollowTheEnvironment) {
    struct Case {
        const char* label;
        // Variables not named here keep the value of the running process. The first three rows
        // leave HOME out, which works because their expected paths come from other variables.
        std::map<std::string, const char*> env;
        QString dataRoot;
        QString preferences;
        QString waveforms;
    };
    // The rows go down the order of preference. Windows-style variables win over the XDG ones, and
    // a blank value counts as unset. In the second row USERPROFILE rescues just the data root,
    // while preferences and cache move on to their XDG folders. With those gone too, the usual
    // folders under HOME remain.
    const Case cases[] = {
        {"windows-style variables",
         {{"LOCALAPPDATA", "/t/local"},
          {"APPDATA", "/t/roaming"},
          {"USERPROFILE", "/t/profile"},
          {"XDG_DATA_HOME", "/t/xdgdata"},
          {"XDG_CONFIG_HOME", "/t/xdgconfig"},
          {"XDG_CACHE_HOME", "/t/xdgcache"}},
         "/t/local/Korvanto",
         "/t/roaming/trelmon/kvo_app/kvo_preferences.json",
         "/t/local/Korvanto/cache/waveforms"},
        {"blank local falls to the profile",
         {{"LOCALAPPDATA", "  "},
          {"APPDATA", ""},
          {"USERPROFILE", "/t/profile"},
          {"XDG_DATA_HOME", "/t/xdgdata"},
          {"XDG_CONFIG_HOME", "/t/xdgconfig"},
          {"XDG_CACHE_HOME", "/t/xdgcache"}},
         "/t/profile/AppData/Local/Korvanto",
         "/t/xdgconfig/trelmon/kvo_app/kvo_preferences.json",
         "/t/xdgcache/korvanto/waveforms"},
        {"xdg folders",
         {{"LOCALAPPDATA", nullptr},
          {"APPDATA", nullptr},
          {"USERPROFILE", nullptr},
          {"XDG_DATA_HOME", "/t/xdgdata"},
          {"XDG_CONFIG_HOME", "/t/xdgconfig"},
          {"XDG_CACHE_HOME", "/t/xdgcache"}},
         "/t/xdgdata/Korvanto",
         "/t/xdgconfig/trelmon/kvo_app/kvo_preferences.json",
         "/t/xdgcache/korvanto/waveforms"},
        {"home only",
         {{"LOCALAPPDATA", nullptr},
          {"APPDATA", nullptr},
          {"USERPROFILE", nullptr},
          {"XDG_DATA_HOME", nullptr},
          {"XDG_CONFIG_HOME", ""},
          {"XDG_CACHE_HOME", nullptr},
          {"HOME", "/t/home"}},
         "/t/home/.local/share/Korvanto",
         "/t/home/.config/trelmon/kvo_app/kvo_preferences.json",
         "/t/home/.cache/korvanto/waveforms"},
    };
    for (const Case& c : cases) {
        // Must live until the three calls below are done. The functions have to read the
        // environment afresh on each call; a result remembered from the first row would fail the
        // second.
        EnvCase env(c.env);
        EXPECT_EQ(kvoDataRoot(), c.dataRoot) << c.label;
        EXPECT_EQ(kvoPreferencesFilePath(), c.preferences) << c.label;
        EXPECT_EQ(kvoWaveformCacheDir(), c.waveforms) << c.label;
    }
}

TEST(KvoPaths, RuntimeFolderCandidatesInSearchOrder) {
    // The bundled folder comes first, then the working folder with three parents, then the program
    // folder with four: 1 + 4 + 5 = 10 entries. The parent steps stay in the text unresolved.
    const QStringList candidates =
        kvoRuntimeDirCandidates(QStringLiteral("/opt/k/bin"), QStringLiteral("/w"));
    EXPECT_EQ(candidates, QStringList({
                              "/opt/k/bin/data/mirel_assets/korvanto_runtime",
                              "/w/korvanto_runtime",
                              "/w/../korvanto_runtime",
                              "/w/../../korvanto_runtime",
                              "/w/../../../korvanto_runtime",
                              "/opt/k/bin/korvanto_runtime",
                              "/opt/k/bin/../korvanto_runtime",
                              "/opt/k/bin/../../korvanto_runtime",
                              "/opt/k/bin/../../../korvanto_runtime",
                              "/opt/k/bin/../../../../korvanto_runtime",
                          }));
}

TEST(KvoPaths, FindsTheFirstRuntimeFolderWithItsIndexPage) {
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("app/bin"));
    const QString work = dir.filePath(QStringLiteral("work/sub"));
    QDir().mkpath(program);
    QDir().mkpath(work);
    EXPECT_FALSE(kvoFindRuntimeDir(program, work).has_value());

    // A folder without templates/index.html does not count.
    QDir().mkpath(dir.filePath(QStringLiteral("work/sub/korvanto_runtime")));
    // One level above the working folder, so the search has to pass over the incomplete folder
    // made just before and go on to the next candidate.
    const QString upper = dir.filePath(QStringLiteral("work/korvanto_runtime/templates"));
    QDir().mkpath(upper);
    // An empty page is enough, as its presence is what counts.
    QFile(upper + QStringLiteral("/index.html")).open(QIODevice::WriteOnly);
    EXPECT_EQ(kvoFindRuntimeDir(program, work), work + QStringLiteral("/../korvanto_runtime"));

    // The bundled folder is added last but ranks first, so the answer changes although the earlier
    // match still exists.
    const QString bundled = program + QStringLiteral("/data/mirel_assets/korvanto_runtime/templates");
    QDir().mkpath(bundled);
    QFile(bundled + QStringLiteral("/index.html")).open(QIODevice::WriteOnly);
    EXPECT_EQ(kvoFindRuntimeDir(program, work),
              program + QStringLiteral("/data/mirel_assets/korvanto_runtime"));
}
