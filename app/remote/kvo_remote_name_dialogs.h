#pragma once

#include <QString>

#include <qcorotask.h>

#include <optional>

// Where the remote asks the user for its device name. Tests answer; until the name dialog exists
// the program answers with no name.
class KvoRemoteNameDialogs {
public:
    virtual ~KvoRemoteNameDialogs() = default;
    // The text the user gave; none when the dialog closed without one.
    virtual QCoro::Task<std::optional<QString>> askRemoteName() = 0;
};

class KvoNoRemoteNameDialogs final : public KvoRemoteNameDialogs {
public:
    QCoro::Task<std::optional<QString>> askRemoteName() override { co_return std::nullopt; }
};
