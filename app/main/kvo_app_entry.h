#pragma once

#include <QStringList>
#include <QUrl>

class QQuickView;
class KvoChannelHub;

// The application's entry: the program has made the application object, the main window and the
// channels; this shows the root view in that window. The window and the hub outlive the app.
void kvoAppStart(QQuickView& window, KvoChannelHub& channels, const QStringList& arguments);

// Ends the program started in that window: a remote role first tells its host that it leaves
// (at most about half a second), then the event loop ends; a host role ends at once. A second
// call while the remote is leaving ends at once.
void kvoAppQuit(QQuickView& window);

// The root view of the QML module.
QUrl kvoRootViewUrl();
