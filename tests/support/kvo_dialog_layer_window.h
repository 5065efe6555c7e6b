#pragma once

// An exposed window of 1000 x 800 whose content is an empty dialog layer, for the Qt Quick dialogs
// that the page's dialog services show over their layer.

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

struct KvoDialogLayerWindow {
    KvoDialogLayerWindow() {
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent layerComponent(&engine);
        layerComponent.setData("import QtQuick\nItem { width: 1000; height: 800 }", QUrl());
        layer.reset(qobject_cast<QQuickItem*>(layerComponent.create()));
        if (!layer) {
            ADD_FAILURE() << layerComponent.errorString().toStdString();
            return;
        }
        window.resize(1000, 800);
        layer->setParentItem(window.contentItem());
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    QQmlEngine engine;
    std::unique_ptr<QQuickItem> layer;
    QQuickWindow window;
};
