// PLACEHOLDER for the host's poll of its own server. The boot already starts it; the remote
// commands replace this file with the real poll. Until then the host applies nothing from its own
// state document, which it changes itself anyway.
#include "main/desktop_page_state.h"

void KorvantoDesktopPageState::_startStatePolling() {}
