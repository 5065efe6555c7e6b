#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <vector>

// A QR code of a text (libqrencode), drawn dark on a light square with a quiet zone, scaled to
// the item. The error-correction level ("L", "M", "Q" or "H"; M by default) and the quiet zone
// in modules (2 by default) are properties; an unknown level reads as M.
class KvoQrCode : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    // Modules per side, 0 when the text could not be encoded.
    Q_PROPERTY(int modules READ modules NOTIFY codeChanged)
    Q_PROPERTY(QString errorCorrectionLevel READ errorCorrectionLevel WRITE setErrorCorrectionLevel NOTIFY
                   errorCorrectionLevelChanged)
    // White modules around the code on each side (0 or more).
    Q_PROPERTY(int quietZone READ quietZone WRITE setQuietZone NOTIFY quietZoneChanged)

public:
    explicit KvoQrCode(QQuickItem* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    int modules() const { return m_width; }
    QString errorCorrectionLevel() const { return m_level; }
    void setErrorCorrectionLevel(const QString& level);
    int quietZone() const { return m_quietZone; }
    void setQuietZone(int modules);
    // Whether the module at (x, y) is dark; false outside the code.
    Q_INVOKABLE bool isDark(int x, int y) const;

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void textChanged();
    // The modules were encoded anew (text or level changed).
    void codeChanged();
    void errorCorrectionLevelChanged();
    void quietZoneChanged();

private:
    void encode();

    QString m_text;
    QString m_level = QStringLiteral("M");
    int m_quietZone = 2;
    int m_width = 0;
    std::vector<bool> m_dark;
};
