#pragma once

// An X display of its own for a test program that shows real windows or uses the desktop's own
// services (pickers, the URL opener).

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

// Xvfb on a display of its own, ended with the program.
class KvoXvfb {
public:
    ~KvoXvfb() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    // Starts Xvfb on the first free display of :90..:199 and waits until it takes connections (it
    // writes its display number to a pipe then). Programs of these tests that start at the same
    // moment claim their numbers with a lock held while they run, so no two take the same one.
    // The display name, or empty when none started.
    std::string start() {
        for (int display = 90; display < 200; ++display) {
            const std::string number = std::to_string(display);
            if (!claim(number)) {
                continue;
            }
            if (::access(("/tmp/.X11-unix/X" + number).c_str(), F_OK) != 0 &&
                ::access(("/tmp/.X" + number + "-lock").c_str(), F_OK) != 0 && startXvfb(number)) {
                // The display the server reports it listens on, which is the one to connect to.
                return ":" + m_display;
            }
            ::close(m_claim);
            m_claim = -1;
        }
        return {};
    }

private:
    bool claim(const std::string& number) {
        const std::string path = "/tmp/kvo-tests-xvfb-" + number + ".lock";
        m_claim = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_claim < 0) {
            return false;
        }
        if (::flock(m_claim, LOCK_EX | LOCK_NB) != 0) {
            ::close(m_claim);
            m_claim = -1;
            return false;
        }
        return true;
    }

    bool startXvfb(const std::string& number) {
        int ready[2];
        if (::pipe(ready) != 0) {
            return false;
        }
        const pid_t pid = ::fork();
        if (pid < 0) {
            ::close(ready[0]);
            ::close(ready[1]);
            return false;
        }
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM); // goes with the tests, also when they crash
            ::close(ready[0]);
            const int quiet = ::open("/dev/null", O_WRONLY);
            ::dup2(quiet, STDOUT_FILENO);
            ::dup2(quiet, STDERR_FILENO);
            const std::string fd = std::to_string(ready[1]);
            // -noreset: the server does not start over when its last client leaves, so a program
            // that connects just then is not turned away.
            ::execlp("Xvfb", "Xvfb", (":" + number).c_str(), "-screen", "0", "1920x1080x24", "-nolisten",
                     "tcp", "-noreset", "-displayfd", fd.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(ready[1]);
        char answer[16] = {};
        const ssize_t got = ::read(ready[0], answer, sizeof answer - 1); // blocks until ready or gone
        ::close(ready[0]);
        std::string written(answer, got > 0 ? static_cast<std::size_t>(got) : 0);
        while (!written.empty() && (written.back() == '\n' || written.back() == ' ')) {
            written.pop_back();
        }
        // A server that said it is ready but does not finish a client's connection setup is given
        // up (with what it answered), and the next number is tried: a program of these tests once
        // could not connect to the display it was given, under load.
        if (written.empty() || !acceptsClients(written)) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
            return false;
        }
        m_pid = pid;
        m_display = written;
        return true;
    }

    // Opens a client connection as any X program does (the setup request without authorization)
    // and reads the server's answer; the connection is closed again (the server runs with -noreset,
    // so its last client leaving does not start it over).
    static bool acceptsClients(const std::string& number) {
        const std::string path = "/tmp/.X11-unix/X" + number;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path.size() >= sizeof address.sun_path) {
            return false;
        }
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (client < 0) {
            return false;
        }
        std::string problem;
        // Little-endian byte order, protocol 11.0, no authorization name or data.
        constexpr std::array<unsigned char, 12> setup{'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        std::array<unsigned char, 8> head{};
        if (::connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            problem = std::string("connect: ") + std::strerror(errno);
        } else if (::send(client, setup.data(), setup.size(), MSG_NOSIGNAL) !=
                   static_cast<ssize_t>(setup.size())) {
            problem = std::string("send: ") + std::strerror(errno);
        } else if (!readFully(client, head.data(), head.size())) {
            problem = "no answer to the connection setup";
        } else if (head[0] != 1) {
            // Failed (0) or Authenticate (2): a reason of head[1] bytes follows the 8 bytes.
            std::string reason(head[1], '\0');
            if (!readFully(client, reason.data(), reason.size())) {
                reason = "(no reason read)";
            }
            problem = "setup answered " + std::to_string(head[0]) + ": " + reason;
        }
        ::close(client);
        if (!problem.empty()) {
            std::fprintf(stderr, "Xvfb :%s does not take clients: %s\n", number.c_str(), problem.c_str());
            return false;
        }
        return true;
    }

    // Reads exactly `size` bytes, waiting at most 60 s for each part.
    static bool readFully(int fd, void* buffer, std::size_t size) {
        auto* bytes = static_cast<unsigned char*>(buffer);
        std::size_t got = 0;
        while (got < size) {
            pollfd waiting{fd, POLLIN, 0};
            if (::poll(&waiting, 1, 60000) <= 0) {
                return false;
            }
            const ssize_t part = ::read(fd, bytes + got, size - got);
            if (part <= 0) {
                return false;
            }
            got += static_cast<std::size_t>(part);
        }
        return true;
    }

    pid_t m_pid = -1;
    std::string m_display;
    int m_claim = -1; // held until the program ends
};
