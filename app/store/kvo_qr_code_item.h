#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <vector>

// A QR code of a text (libqrencode, error correction M), drawn dark on a light square with a
// quiet zone, scaled to the item.
class KvoQrCode : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    // Modules per side, 0 when the text could not be encoded.
    Q_PROPERTY(int modules READ modules NOTIFY textChanged)

public:
    explicit KvoQrCode(QQuickItem* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    int modules() const { return m_width; }
    // Whether the module at (x, y) is dark; false outside the code.
    Q_INVOKABLE bool isDark(int x, int y) const;

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void textChanged();

private:
    QString m_text;
    int m_width = 0;
    std::vector<bool> m_dark;
};
