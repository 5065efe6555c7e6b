/*
 * Chooses the software renderer from an environment variable, keeping the test of the value apart
 * from the changes to the process.
 */
#include "kvo_renderer_switch.h"

#include <QQuickWindow>
#include <QSGRendererInterface>

namespace {

constexpr qsizetype kvoRendererValueMaxLength = 31;

} // namespace

bool kvoSoftwareRendererRequested(const std::optional<QByteArray>& value) {
    if (!value || value->size() > kvoRendererValueMaxLength) {
        return false;
    }
    return value->compare("swiftshader", Qt::CaseInsensitive) == 0;
}

bool kvoApplyRendererSwitch() {
    std::optional<QByteArray> value;
    // An unset variable stays nullopt and a set but empty one becomes an empty array; neither
    // matches.
    if (qEnvironmentVariableIsSet("KORVANTO_RENDERER")) {
        value = qgetenv("KORVANTO_RENDERER");
    }
    if (!kvoSoftwareRendererRequested(value)) {
        return false;
    }
    qputenv("ANGLE_DEFAULT_PLATFORM", "swiftshader");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    return true;
}
