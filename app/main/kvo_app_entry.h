#pragma once

#include <QStringList>
#include <QUrl>

class QQuickView;
class KvoChannelHub;

// The application's entry: the program has made the application object, the main window and the
// channels; this shows the root view in that window. The window and the hub outlive the app.
void kvoAppStart(QQuickView& window, KvoChannelHub& channels, const QStringList& arguments);

// The root view of the QML module.
QUrl kvoRootViewUrl();
