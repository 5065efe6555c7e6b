#pragma once

#include <QColor>
#include <QString>

class QPainter;

// The cut studio's tool icons of KvoIcon, on its 24 x 24 grid: flagOutlined (KvoIcon's flag
// without its fill), grid, undo, sync,
// minus, doubleArrowLeft, doubleArrowRight, libraryMusic; and the Pellar section's addLink,
// linkOff, bell, checklist, dns (a server) and download.
bool kvoIsToolIcon(const QString& name);
// Draws a tool icon; the painter is already scaled to the grid and holds the 2 px line pen.
void kvoPaintToolIcon(QPainter& painter, const QString& name, const QColor& color);
