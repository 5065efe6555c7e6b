// A player's file against the engine's source limit, on the null output: a file within the limit is
// decoded whole as before, one past it plays from a window of its decode and says so once; either
// plays through, completes at its exact end and plays again from the start. A released source
// leaves the player stopped and without a source.
#include "audio/engine/kvo_audio_engine.h"
#include "audio/engine/kvo_audio_error.h"
#include "audio/engine/kvo_audio_player.h"
#include "audio/engine/kvo_null_audio_output.h"
#include "kvo_audio_fixtures.h"
#include "kvo_task_wait.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr KvoAudioFormat kBudgetFormat{48000, 2};
// 4 MB of decoded audio is about 10.9 s in the output's format.
constexpr std::int64_t kBudgetLimitBytes = 4LL * 1024 * 1024;
constexpr std::int64_t kBudgetPeriod = 1 << 15;

std::int64_t budgetFrames(std::int64_t ms) {
    return kvoMsToFrames(ms, kBudgetFormat.sampleRate);
}

std::int64_t budgetBytes(std::int64_t ms) {
    return budgetFrames(ms) * kBudgetFormat.channels * static_cast<std::int64_t>(sizeof(float));
}

struct BudgetNote {
    QString playerId;
    QString path;
    std::int64_t statedBytes = 0;
};

class KvoAudioPlayerFileBudget : public ::testing::Test {
protected:
    void SetUp() override {
        auto output = std::make_unique<KvoNullAudioOutput>(kBudgetFormat, 0);
        m_output = output.get();
        output->setBlockTap([this](const float* data, int count) {
            for (int i = 0; i < count; ++i) {
                m_heard += data[static_cast<std::ptrdiff_t>(i) * kBudgetFormat.channels] != 0.0f ? 1 : 0;
            }
        });
        m_engine = std::make_unique<KvoAudioEngine>(std::move(output));
        m_engine->setSourceLimitBytes(kBudgetLimitBytes);
        QObject::connect(m_engine.get(), &KvoAudioEngine::sourcePlaysFromFile, m_engine.get(),
                         [this](const QString& playerId, const QString& path, std::int64_t statedBytes,
                                std::int64_t, bool) { notes.push_back({playerId, path, statedBytes}); });
        m_player = m_engine->createPlayer(QStringLiteral("extra"));
        QObject::connect(m_player.get(), &KvoAudioPlayer::completed, m_player.get(), [this]() { ++completions; });
    }

    // A 48 kHz stereo WAV (no resampling) whose frames carry their number modulo 2^15: only one
    // frame in 2^15 is silent.
    QString writeFile(const QString& name, std::int64_t ms) {
        const QString file = m_dir.filePath(name);
        EXPECT_EQ(kvoWriteAudioFile(file, *kvoGeneratedPcm(kBudgetFormat, budgetFrames(ms),
                                                           [](std::int64_t i) {
                                                               return static_cast<float>(i % kBudgetPeriod - kBudgetPeriod / 2) /
                                                                      static_cast<float>(kBudgetPeriod);
                                                           })),
                  QString());
        return file;
    }

    // Lets virtual time pass in steps until the player has completed `count` times (a window's
    // decode runs meanwhile; while it lags the voice waits without a sound).
    bool playUntilCompleted(int count) {
        return kvoRunUntil(
            [this, count]() {
                m_output->advance(100);
                QCoreApplication::sendPostedEvents();
                return completions >= count;
            },
            120'000);
    }

    static std::int64_t soundingFrames(std::int64_t ms) {
        const std::int64_t all = budgetFrames(ms);
        return all - (all + kBudgetPeriod / 2 - 1) / kBudgetPeriod;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<KvoAudioEngine> m_engine;
    KvoNullAudioOutput* m_output = nullptr;
    std::unique_ptr<KvoAudioPlayer> m_player;
    std::vector<BudgetNote> notes;
    int completions = 0;
    std::int64_t m_heard = 0; // sounding frames mixed
};

TEST_F(KvoAudioPlayerFileBudget, PastTheLimitAFilePlaysFromAWindowAndRepeatsAsAWholeOneDoes) {
    const struct Row {
        const char* name;
        std::int64_t ms;
        bool window;
    } rows[] = {{"short.wav", 1'500, false}, {"within.wav", 8'000, false}, {"past.wav", 20'000, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        notes.clear();
        completions = 0;
        const QString file = writeFile(QString::fromUtf8(row.name), row.ms);

        kvoWait(m_player->setSource(file));
        EXPECT_EQ(m_player->duration(), row.ms);
        EXPECT_EQ(m_player->source(), file);
        if (row.window) {
            ASSERT_EQ(notes.size(), 1u);
            EXPECT_EQ(notes[0].playerId, QStringLiteral("extra"));
            EXPECT_EQ(notes[0].path, file);
            EXPECT_EQ(notes[0].statedBytes, budgetBytes(row.ms));
        } else {
            EXPECT_TRUE(notes.empty());
        }

        // Played through, then again from the start as a repeat does.
        for (int play = 1; play <= 2; ++play) {
            SCOPED_TRACE(play);
            m_heard = 0;
            kvoWait(m_player->resume());
            ASSERT_TRUE(playUntilCompleted(play));
            EXPECT_EQ(m_player->state(), KvoPlayerState::completed);
            EXPECT_EQ(m_player->position(), row.ms);
            EXPECT_EQ(m_heard, soundingFrames(row.ms));
        }
        EXPECT_EQ(notes.size(), row.window ? 1u : 0u) << "told once per load";
    }
}

TEST_F(KvoAudioPlayerFileBudget, AReleasedSourceLeavesThePlayerStoppedWithoutOne) {
    const struct Row {
        const char* name;
        std::int64_t ms;
    } rows[] = {{"whole.wav", 1'500}, {"window.wav", 20'000}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString file = writeFile(QString::fromUtf8(row.name), row.ms);
        kvoWait(m_player->setSource(file));
        kvoWait(m_player->resume());
        m_output->advance(200);
        QCoreApplication::sendPostedEvents();
        ASSERT_EQ(m_player->state(), KvoPlayerState::playing);

        kvoWait(m_player->releaseSource());
        QCoreApplication::sendPostedEvents();
        EXPECT_FALSE(m_player->hasSource());
        EXPECT_EQ(m_player->source(), QString());
        EXPECT_EQ(m_player->duration(), 0);
        EXPECT_EQ(m_player->state(), KvoPlayerState::stopped);
        m_heard = 0;
        const int before = completions;
        m_output->advance(500);
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(m_heard, 0);
        EXPECT_EQ(completions, before) << "a player without source never completes";
        try {
            kvoWait(m_player->resume());
            ADD_FAILURE() << "resume without source succeeded";
        } catch (const KvoAudioError& error) {
            EXPECT_EQ(error.kind(), KvoAudioErrorKind::noSource);
        }
    }
}

// A load that fails or is replaced names its file; the text for a remote names it without folders.
TEST_F(KvoAudioPlayerFileBudget, ALoadsErrorCarriesItsFileForATextWithoutFolders) {
    const QString gone = m_dir.filePath(QStringLiteral("sub/gone.wav"));
    const QString other = writeFile(QStringLiteral("other.wav"), 20'000);
    const QString good = writeFile(QStringLiteral("good.wav"), 1'000);
    const auto failureOf = [](QCoro::Task<> task) -> std::optional<KvoAudioError> {
        try {
            kvoWait(std::move(task));
        } catch (const KvoAudioError& error) {
            return error;
        }
        return std::nullopt;
    };

    const std::optional<KvoAudioError> missing = failureOf(m_player->setSource(gone));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->kind(), KvoAudioErrorKind::missing);
    EXPECT_EQ(missing->path(), gone);
    EXPECT_TRUE(missing->message().contains(gone));
    EXPECT_TRUE(missing->publicMessage().contains(QStringLiteral("gone.wav")));
    EXPECT_FALSE(missing->publicMessage().contains(m_dir.path())) << missing->publicMessage().toStdString();

    auto older = m_player->setSource(other);
    kvoWait(m_player->setSource(good));
    const std::optional<KvoAudioError> replaced = failureOf(std::move(older));
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->kind(), KvoAudioErrorKind::cancelled);
    EXPECT_EQ(replaced->path(), other);
    EXPECT_FALSE(replaced->publicMessage().contains(m_dir.path())) << replaced->publicMessage().toStdString();
    EXPECT_EQ(m_player->source(), good);
}

} // namespace
