#pragma once

#include <QString>

// Where the user's "start with the system" entry for Korvanto lives.
//
// On Windows the entry is the value "Korvanto" (REG_SZ, the program's full path in double quotes)
// under HKCU\Software\Microsoft\Windows\CurrentVersion\Run, handled through reg.exe without a shell:
//   query:   reg query  "HKCU\Software\Microsoft\Windows\CurrentVersion\Run" /v Korvanto
//            (present exactly when the exit code is 0)
//   enable:  reg add    "HKCU\Software\Microsoft\Windows\CurrentVersion\Run" /v Korvanto /t REG_SZ
//            /d "\"<program path>\"" /f
//   disable: reg delete "HKCU\Software\Microsoft\Windows\CurrentVersion\Run" /v Korvanto /f
//            (deleting a missing value is no error)
// On Linux it is an XDG autostart desktop entry (KvoXdgAutostartBackend).
class KvoAutostartBackend {
public:
    struct Result {
        bool ok = true;
        QString error{};
    };

    virtual ~KvoAutostartBackend() = default;
    // Whether the entry is present.
    virtual bool isEnabled() = 0;
    // Creates or replaces the entry so that the given program starts with the user's session.
    virtual Result enable(const QString& programPath) = 0;
    // Removes the entry; an entry that is not there is no error.
    virtual Result disable() = 0;
};

// The XDG form: the file korvanto.desktop in the autostart folder of the XDG config home
// (XDG_CONFIG_HOME, else HOME/.config), read from the environment at each call.
class KvoXdgAutostartBackend final : public KvoAutostartBackend {
public:
    // An empty folder means the XDG default.
    explicit KvoXdgAutostartBackend(QString autostartDir = {});

    QString entryPath() const;
    bool isEnabled() override;
    Result enable(const QString& programPath) override;
    Result disable() override;

private:
    QString m_autostartDir;
};

// The Exec value of a desktop entry that runs exactly this program: the path quoted, with the
// characters that are special inside quotes escaped.
QString kvoDesktopEntryExec(const QString& programPath);
