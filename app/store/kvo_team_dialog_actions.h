#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

class KvoTeamLibrary;

// What the library menu and the team list call to open the team dialogs: each starts the library's
// team operation, which opens its dialog and applies the answer. Ids that name no team do nothing.
class KvoTeamDialogActions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the desktop page host")

public:
    explicit KvoTeamDialogActions(QObject* parent = nullptr);

    void setLibrary(KvoTeamLibrary* library);

    Q_INVOKABLE void createTeam();
    Q_INVOKABLE void editTeam(const QString& teamId);
    Q_INVOKABLE void deleteTeam(const QString& teamId);

private:
    QPointer<KvoTeamLibrary> m_library;
};
