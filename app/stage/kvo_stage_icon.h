#pragma once

#include "widgets/kvo_icon.h"

// The product's line icons plus the two the stage menu needs: "help" (a question mark in a circle)
// and "exitView" (an arrow leaving a frame).
class KvoStageIcon : public KvoIcon {
    Q_OBJECT
    QML_ELEMENT

public:
    using KvoIcon::KvoIcon;
    void paint(QPainter* painter) override;
};
