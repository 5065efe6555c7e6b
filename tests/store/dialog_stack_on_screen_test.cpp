// The stacking rule of a page's dialog layer on a shown window: a dialog that opens goes above
// everything on the layer, dialogs opened before it included, and takes the keys unless it focused
// a field of its own; when it closes, the dialog under it takes the keys back.
#include "kvo_dialog_layer_window.h"

#include "main/kvo_keyboard_shortcuts.h"
#include "store/kvo_dialog_view.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A full-layer dialog stand-in that counts the Escape presses it gets.
QQuickItem* stackDialog(KvoDialogLayerWindow& w, const char* name, bool withField = false) {
    QQmlComponent component(&w.engine);
    component.setData(QByteArray("import QtQuick\nFocusScope {\n"
                                 "    property int escapes: 0\n"
                                 "    anchors.fill: parent\n"
                                 "    Keys.onEscapePressed: escapes += 1\n") +
                          (withField ? "    TextInput { objectName: \"field\"; width: 100; height: 20 }\n"
                                       "    Component.onCompleted: children[0].forceActiveFocus()\n"
                                     : "") +
                          "}\n",
                      QUrl());
    auto* item = qobject_cast<QQuickItem*>(component.beginCreate(qmlContext(w.layer.get())));
    EXPECT_NE(item, nullptr) << component.errorString().toStdString();
    if (item) {
        item->setObjectName(QString::fromLatin1(name));
        item->setParent(w.layer.get());
        item->setParentItem(w.layer.get());
        component.completeCreate();
    }
    return item;
}

int stackEscapes(const QQuickItem* item) {
    return item->property("escapes").toInt();
}

} // namespace

TEST(DialogStackOnScreen, TheNewestDialogIsOnTopAndTakesTheKeys) {
    KvoDialogLayerWindow w;
    w.window.requestActivate();
    // The sheet is made first (declared with the page) and opened first; a dialog opened from it
    // later goes above it although it was made after.
    QQuickItem* sheet = stackDialog(w, "sheet");
    QQuickItem* other = stackDialog(w, "page-content");
    ASSERT_TRUE(sheet && other);
    kvoRaiseDialogView(w.layer.get(), sheet);
    EXPECT_EQ(kvoTopDialogView(w.layer.get()), sheet) << "a plain item of the layer is no dialog";
    EXPECT_EQ(w.layer->childItems().last(), sheet);
    EXPECT_TRUE(sheet->hasActiveFocus());

    QQuickItem* dialog = stackDialog(w, "dialog");
    ASSERT_NE(dialog, nullptr);
    kvoRaiseDialogView(w.layer.get(), dialog);
    EXPECT_EQ(kvoTopDialogView(w.layer.get()), dialog);
    EXPECT_EQ(kvoOpenOverlayCount(nullptr, w.layer.get()), 2);
    QTest::keyClick(&w.window, Qt::Key_Escape);
    EXPECT_EQ(stackEscapes(dialog), 1);
    EXPECT_EQ(stackEscapes(sheet), 0) << "the sheet under the dialog gets no key";

    // Opened again, the sheet goes back above the dialog.
    kvoRaiseDialogView(w.layer.get(), sheet);
    EXPECT_EQ(kvoTopDialogView(w.layer.get()), sheet);
    kvoRaiseDialogView(w.layer.get(), dialog);

    // Closed, the dialog hands the keys to the sheet.
    kvoCloseDialogView(QPointer<QQuickItem>(dialog), QPointer<QObject>());
    EXPECT_EQ(kvoTopDialogView(w.layer.get()), sheet);
    QTest::keyClick(&w.window, Qt::Key_Escape);
    EXPECT_EQ(stackEscapes(sheet), 1);

    // A dialog that focused a field of its own keeps it there.
    QQuickItem* form = stackDialog(w, "form", true);
    ASSERT_NE(form, nullptr);
    kvoRaiseDialogView(w.layer.get(), form);
    QQuickItem* field = form->findChild<QQuickItem*>(QStringLiteral("field"));
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->hasActiveFocus());
    EXPECT_EQ(kvoTopDialogView(w.layer.get()), form);
}
