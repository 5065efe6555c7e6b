#pragma once

#include <QUrl>

// Opens an address in the system's browser; the account's browser sign-ins go through it, so
// tests put a fake in its place.
class KvoUrlOpener {
public:
    virtual ~KvoUrlOpener() = default;
    // Whether the browser was asked to open it.
    virtual bool openUrl(const QUrl& url) = 0;
};

// The desktop's own opener (xdg-open on Linux).
class KvoDesktopUrlOpener final : public KvoUrlOpener {
public:
    bool openUrl(const QUrl& url) override;
};
