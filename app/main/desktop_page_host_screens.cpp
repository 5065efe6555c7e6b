// The two layout switches of the host screens: the cut studio layout and the panel of the upright
// touch layout.
#include "main/desktop_page_state.h"

void KorvantoDesktopPageState::_toggleHostDeckSplitMode() {
    if (_cutCaptureStart) {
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
    if (_competitionLeftForCuts && choice == KvoHostPanel::player) {
        _competitionMode = true;
        _competitionLeftForCuts = false;
    } else {
        _hostPortraitPanel = choice;
        if (choice != KvoHostPanel::cuts) {
            _competitionLeftForCuts = false;
        }
    }
    _requestRebuild();
}
