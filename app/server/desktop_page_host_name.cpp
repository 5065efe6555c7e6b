// The device name shown to remotes and peers, as the settings load obtains it.
#include "kvo_host_name.h"
#include "main/desktop_page_state.h"

#include <QSysInfo>

QString KorvantoDesktopPageState::_loadOrCreateHostName() {
    const QString stored = m_preferences.getString(QStringLiteral("kvo_host_name")).value_or(QString()).trimmed();
    if (!stored.isEmpty()) {
        return stored;
    }
    QString name = kvoReadLegacyHostName(m_preferences);
    if (name.isEmpty() || name == QLatin1String("Korvanto")) {
        name = kvoGenerateDefaultHostName(QSysInfo::machineHostName(), m_clock.nowMillis());
    }
    m_preferences.setString(QStringLiteral("kvo_host_name"), name);
    return name;
}
