#include "kvo_app_entry.h"

#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickView>
#include <QUrl>

namespace {

} // namespace

QUrl kvoRootViewUrl() { return QUrl(QStringLiteral("qrc:/Korvanto/Main.qml")); }

void kvoAppStart(QQuickView& window, KvoChannelHub& channels, const QStringList& arguments) {
    Q_UNUSED(channels);
    Q_UNUSED(arguments);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    window.setResizeMode(QQuickView::SizeRootObjectToView);
    window.setColor(QColor(QStringLiteral("#05070d")));
    QObject::connect(&window, &QQuickView::statusChanged, &window, [&window](QQuickView::Status status) {
        if (status == QQuickView::Ready) {
            qInfo("Korvanto: Hauptansicht geladen");
        } else if (status == QQuickView::Error) {
            for (const QQmlError& error : window.errors()) {
                qWarning("Korvanto: Hauptansicht konnte nicht geladen werden: %s", qPrintable(error.toString()));
            }
        }
    });
    // The module lives in this library's resources under qrc:/Korvanto.
    window.engine()->addImportPath(QStringLiteral("qrc:/"));
    window.setSource(kvoRootViewUrl());
}
