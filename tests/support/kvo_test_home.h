#pragma once

class QTemporaryDir;

// Points every folder the program would write under the user's home (APPDATA, LOCALAPPDATA, the
// XDG cache) into the temporary folder, for the whole test program.
void kvoUseTemporaryHome(const QTemporaryDir& home);
