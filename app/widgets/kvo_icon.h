#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The product's own line icons, drawn on a 24 x 24 grid and scaled to the item. Names: play,
// pause, restart, volume, link, language, power, edit, close, check, cast, chevronDown, award,
// menu, musicNote, arrowForward, drag, tune, list, fullscreen, qrCode, qrScanner, group, plus,
// unarchive, clock, volumeOff, systemUpdate, library, cut, queueMusic, add, delete, audioFile,
// image, search, upload, stop, folder, archive, share, team, flag, locate, equalizer, zoomIn, zoomOut,
// pin, arrowBack, and the tool icons of kvo_icon_tools.h (undo among them).
// An unknown name draws nothing.
class KvoIcon : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    explicit KvoIcon(QQuickItem* parent = nullptr);

    QString name() const { return m_name; }
    void setName(const QString& name);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);

    static bool isKnown(const QString& name);
    void paint(QPainter* painter) override;

Q_SIGNALS:
    void nameChanged();
    void colorChanged();

private:
    QString m_name;
    QColor m_color = Qt::white;
};
