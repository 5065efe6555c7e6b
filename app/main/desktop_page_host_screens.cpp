// The two layout switches of the host screens: the cut studio layout and the panel of the upright
// touch layout.
#include "cut_studio/kvo_cut_capture.h"
#include "main/desktop_page_state.h"
#include "stage/kvo_brimlo_mode.h"

void KorvantoDesktopPageState::_toggleHostDeckSplitMode() {
    if (_cutCapture->captureStart()) {
        _showShortcutNotice(QStringLiteral("Cut-Aufnahme zuerst beenden"));
        return;
    }
    _hostDeckSplitMode = !_hostDeckSplitMode;
    _requestRebuild();
}

void KorvantoDesktopPageState::_selectHostPortraitPanel(int index) {
    // The bottom bar's order: library, player, cuts.
    static constexpr KvoHostPanel barOrder[] = {KvoHostPanel::library, KvoHostPanel::player,
                                                KvoHostPanel::cuts};
    if (index < 0 || index > 2) {
        return;
    }
    const KvoHostPanel choice = barOrder[index];
    if (_brimlo->_competitionLeftForCuts && choice == KvoHostPanel::player) {
        _brimlo->_returnFromCompetitionCuts();
    } else {
        _hostPortraitPanel = choice;
        if (choice != KvoHostPanel::cuts) {
            _brimlo->_competitionLeftForCuts = false;
        }
    }
    _requestRebuild();
}
