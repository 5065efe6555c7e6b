/*
 * Checks which values of KORVANTO_RENDERER ask for software rendering and what applying the switch
 * changes in the running process. One test hands values straight to the decision function, without
 * the environment. The other sets the variable, applies the switch and reads back ANGLE's variable
 * and Qt Quick's backend name.
 */
#include "kvo_renderer_switch.h"

#include "kvo_test_page.h"

#include <QQuickWindow>

#include <gtest/gtest.h>

TEST(KvoRendererSwitch, OnlySwiftshaderInAnyCaseSwitches) {
    const struct {
        std::optional<QByteArray> value;
        bool on;
    } cases[] = {
        {std::nullopt, false},
        {QByteArray("swiftshader"), true},
        {QByteArray("SwiftShader"), true},
        {QByteArray("SWIFTSHADER"), true},
        {QByteArray(""), false},
        {QByteArray("swiftshader "), false},
        {QByteArray(" swiftshader"), false},
        {QByteArray("swift"), false},
        {QByteArray("software"), false},
        {QByteArray("x").repeated(40), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kvoSoftwareRendererRequested(c.value), c.on) << c.value.value_or("<unset>").toStdString();
    }
}

TEST(KvoRendererSwitch, SetsTheAngleVariableAndTheSoftwareSceneGraph) {
    KvoScopedEnv angle("ANGLE_DEFAULT_PLATFORM", QString());
    const QString before = QQuickWindow::sceneGraphBackend();
    // An empty variable still counts as set for qEnvironmentVariableIsSet, so it must be absent
    // before the "opengl" case can show that nothing was written.
    qunsetenv("ANGLE_DEFAULT_PLATFORM");
    {
        KvoScopedEnv renderer("KORVANTO_RENDERER", QStringLiteral("opengl"));
        EXPECT_FALSE(kvoApplyRendererSwitch());
        EXPECT_FALSE(qEnvironmentVariableIsSet("ANGLE_DEFAULT_PLATFORM"));
        EXPECT_EQ(QQuickWindow::sceneGraphBackend(), before);
    }
    {
        KvoScopedEnv renderer("KORVANTO_RENDERER", QStringLiteral("SwiftShader"));
        EXPECT_TRUE(kvoApplyRendererSwitch());
        EXPECT_EQ(qgetenv("ANGLE_DEFAULT_PLATFORM"), QByteArray("swiftshader"));
        EXPECT_EQ(QQuickWindow::sceneGraphBackend(), QStringLiteral("software"));
    }
    // The backend name is process-wide and would otherwise stay "software" for later tests.
    QQuickWindow::setSceneGraphBackend(before);
}
