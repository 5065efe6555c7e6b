#pragma once

#include <QObject>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

template <typename T> class KvoDialogOutcome;

// The checklist of teams that closes with the chosen ids: its rules, and its state.

// The ids of `initial`, in that order and each once, that name a listed team.
QStringList kvoStandaloneTeamsInitialSelection(const QStringList& listedIds, const QStringList& initial);
// "Noch nichts ausgewählt", or "<chosen> von <listed> ausgewählt".
QString kvoStandaloneTeamsCountText(int chosen, int listed);
// "Leeren" when every listed team is chosen (also with none listed), else "Alle".
QString kvoStandaloneTeamsToggleAllLabel(int chosen, int listed);
// The explanation when the caller gives none, with "diesem Host" for a blank host name.
QString kvoStandaloneTeamsDefaultMessage(const QString& hostName);

// The dialog's geometry on a screen of that size.
struct KvoStandaloneTeamsLayout {
    bool landscape = false;
    QSizeF size;
    int columns = 1;
    double rowHeight = 82;
    double titleSize = 24;

    bool operator==(const KvoStandaloneTeamsLayout&) const = default;
};
KvoStandaloneTeamsLayout kvoStandaloneTeamsLayout(double screenWidth, double screenHeight);

// The state of one open checklist. The caller sets the inputs before the first use; the choice is
// made from `initialSelection` when first read. The outcome is the choice for the confirm button,
// none for "Später" or a dismissal.
class KvoStandaloneTeamsDialogState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Team maps with `id`, `name` and `category`, in list order.
    Q_PROPERTY(QVariantList teams READ teams WRITE setTeams NOTIFY changed)
    Q_PROPERTY(QStringList initialSelection READ initialSelection WRITE setInitialSelection NOTIFY changed)
    Q_PROPERTY(QString hostName READ hostName WRITE setHostName NOTIFY changed)
    // Texts that replace the defaults; empty keeps the default.
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY changed)
    Q_PROPERTY(QString message READ message WRITE setMessage NOTIFY changed)
    Q_PROPERTY(QString confirmLabel READ confirmLabel WRITE setConfirmLabel NOTIFY changed)

    Q_PROPERTY(QString titleText READ titleText NOTIFY changed)
    Q_PROPERTY(QString messageText READ messageText NOTIFY changed)
    Q_PROPERTY(QString confirmText READ confirmText NOTIFY changed)
    Q_PROPERTY(QStringList selectedIds READ selectedIds NOTIFY changed)
    Q_PROPERTY(QString countText READ countText NOTIFY changed)
    Q_PROPERTY(QString toggleAllLabel READ toggleAllLabel NOTIFY changed)
    Q_PROPERTY(bool toggleAllEnabled READ toggleAllEnabled NOTIFY changed)
    Q_PROPERTY(bool confirmEnabled READ confirmEnabled NOTIFY changed)

public:
    explicit KvoStandaloneTeamsDialogState(QObject* parent = nullptr);
    // Gone unanswered: the asker's wait ends as dismissed.
    ~KvoStandaloneTeamsDialogState() override;

    QVariantList teams() const { return m_teams; }
    void setTeams(const QVariantList& teams);
    QStringList initialSelection() const { return m_initialSelection; }
    void setInitialSelection(const QStringList& ids);
    QString hostName() const { return m_hostName; }
    void setHostName(const QString& name);
    QString title() const { return m_title; }
    void setTitle(const QString& title);
    QString message() const { return m_message; }
    void setMessage(const QString& message);
    QString confirmLabel() const { return m_confirmLabel; }
    void setConfirmLabel(const QString& label);

    QString titleText() const;
    QString messageText() const;
    QString confirmText() const;
    QStringList selectedIds() const;
    QString countText() const;
    QString toggleAllLabel() const;
    bool toggleAllEnabled() const { return !m_teams.isEmpty(); }
    bool confirmEnabled() const { return !selectedIds().isEmpty(); }

    // kvoStandaloneTeamsLayout for the view: landscape, width, height, columns, rowHeight, titleSize.
    Q_INVOKABLE QVariantMap layout(double screenWidth, double screenHeight) const;
    Q_INVOKABLE bool isSelected(const QString& teamId) const { return selectedIds().contains(teamId); }
    // Adds the team's id when `selected`, removes it otherwise.
    Q_INVOKABLE void toggleTeam(const QString& teamId, bool selected);
    // Empties the choice when every listed team is chosen, else chooses them all.
    Q_INVOKABLE void selectAll();
    // The confirm button: closes with the choice (nothing while the choice is empty).
    Q_INVOKABLE void confirm();
    // "Später" or a tap outside: closes without a result.
    Q_INVOKABLE void dismiss();

    // For the view once finished: the chosen ids, or null without a choice (also while open).
    Q_INVOKABLE QVariant outcomeIds() const;

    std::shared_ptr<KvoDialogOutcome<QStringList>> outcome() const { return m_outcome; }

Q_SIGNALS:
    void changed();
    // The dialog is done (either way); the view closes.
    void finished();

private:
    QStringList listedIds() const;
    QStringList& choice() const;

    QVariantList m_teams{};
    QStringList m_initialSelection{};
    QString m_hostName{};
    QString m_title{};
    QString m_message{};
    QString m_confirmLabel{};
    // Made at the first use.
    mutable std::optional<QStringList> m_selectedIds{};
    std::shared_ptr<KvoDialogOutcome<QStringList>> m_outcome;
};
