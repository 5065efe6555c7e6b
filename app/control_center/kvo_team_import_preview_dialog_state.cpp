/*
 * Turns an import summary into the row maps and name texts a QML view reads, and reports the
 * user's answer through a shared outcome. Accept, cancel and dismiss complete it with true, false
 * or none. The summary is held by value and no method here changes it, which lets the header
 * declare both lists CONSTANT.
 */
#include "kvo_team_import_preview_dialog_state.h"

#include <QVariantMap>

namespace {

QVariantMap row(const char* icon, const QString& label, const QString& value) {
    return {{QStringLiteral("icon"), QString::fromLatin1(icon)},
            {QStringLiteral("label"), label},
            {QStringLiteral("value"), value}};
}

} // namespace

KvoTeamImportPreviewDialogState::KvoTeamImportPreviewDialogState(KvoTeamImportPreview preview,
                                                                 QObject* parent)
    : QObject(parent), m_preview(std::move(preview)), m_outcome(std::make_shared<KvoDialogOutcome<bool>>()) {}

// A dialog destroyed without an answer still completes the outcome, with none, so that code
// awaiting it is not left hanging. This also runs after accept or cancel, so complete has to bear
// a second call.
KvoTeamImportPreviewDialogState::~KvoTeamImportPreviewDialogState() {
    m_outcome->complete(std::nullopt);
}

QVariantList KvoTeamImportPreviewDialogState::rows() const {
    const KvoTeamImportPreview& p = m_preview;
    return {
        row("group", QStringLiteral("Teams im Paket"), QString::number(p.teamCount)),
        row("plus", QStringLiteral("Neue Teams"), QString::number(p.newTeamNames.size())),
        row("sync", QStringLiteral("Werden aktualisiert"), QString::number(p.updatedTeamNames.size())),
        row("musicNote", QStringLiteral("Musikdateien"),
            QString::number(p.fileCount) + QStringLiteral(" (") + _formatByteSize(p.mediaBytes) +
                QLatin1Char(')')),
        row("add", QStringLiteral("Neue Dateien"), QString::number(p.newFileCount)),
        row("restart", QStringLiteral("Dateien werden ersetzt"), QString::number(p.replacedFileCount)),
    };
}

QStringList KvoTeamImportPreviewDialogState::nameBoxes() const {
    QStringList boxes;
    const std::pair<QString, const QStringList*> lists[] = {
        {QStringLiteral("Neu"), &m_preview.newTeamNames},
        {QStringLiteral("Aktualisiert"), &m_preview.updatedTeamNames},
        {QStringLiteral("Musik"), &m_preview.fileNames},
    };
    // The array order is the order of the boxes. With two new teams, no updated ones and three
    // files, only "Neu" and "Musik" appear.
    for (const auto& [label, names] : lists) {
        if (!names->isEmpty()) {
            boxes.append(kvoImportPreviewNamesText(label, *names));
        }
    }
    return boxes;
}

void KvoTeamImportPreviewDialogState::accept() {
    m_outcome->complete(true);
}

void KvoTeamImportPreviewDialogState::cancel() {
    m_outcome->complete(false);
}

void KvoTeamImportPreviewDialogState::dismiss() {
    m_outcome->complete(std::nullopt);
}
