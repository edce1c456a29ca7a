/*
 * Relays each accepted loopback connection to the target port, using one background thread that
 * polls the listener and every pair of sockets. The constructor binds to port 0 so the kernel
 * picks a free port, which Port() reports. It starts the thread last, after every member the
 * thread reads has been set up. Stall() only flags the pairs that exist at that moment; the thread
 * then stops reading them but keeps both sockets open until the destructor, so neither end sees a
 * close. Pairs are never removed, and FLock guards FPairs between the caller's thread and the
 * relay thread.
 */
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

// A relay on 127.0.0.1 to a loopback port. Stall() makes the connections it relays then go dead
// the way a network path does: nothing passes any more, yet neither end learns of a close. Later
// connections are relayed as usual.
class TStallingProxy {
public:
    explicit TStallingProxy(quint16 target) : FTarget(target)
    {
        FListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = Loopback(0);
        ::bind(FListener, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(FListener, 8);
        socklen_t length = sizeof address;
        ::getsockname(FListener, reinterpret_cast<sockaddr *>(&address), &length);
        // The kernel picked the port at bind time; getsockname is the only way to learn which one
        // it was.
        FPort = ntohs(address.sin_port);
        FThread = std::thread([this] { Run(); });
    }
    ~TStallingProxy()
    {
        // Run checks FStop again after each poll, and poll times out after 50 ms, so the join does
        // not wait on idle sockets.
        FStop = true;
        FThread.join();
        // Sockets are closed only after the join, so Run never polls a closed descriptor; stalled
        // and finished pairs are closed here as well.
        for (const TPair &pair : FPairs) {
            ::close(pair.Client);
            ::close(pair.Server);
        }
        ::close(FListener);
    }
    TStallingProxy(const TStallingProxy &) = delete;
    TStallingProxy &operator=(const TStallingProxy &) = delete;

    quint16 Port() const { return FPort; }
    void Stall()
    {
        std::lock_guard lock(FLock);
        for (TPair &pair : FPairs)
            pair.Stalled = true;
    }

private:
    struct TPair {
        int Client;
        int Server;
        bool Stalled = false;
    };

    static sockaddr_in Loopback(quint16 port)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return address;
    }
    void Accept()
    {
        // Called only after poll reported the listener readable, so this accept returns at once;
        // the connect to the target then completes before the pair is added.
        const int client = ::accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC);
        const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in address = Loopback(FTarget);
        if (client < 0
            || ::connect(server, reinterpret_cast<const sockaddr *>(&address), sizeof address)
                   != 0) {
            ::close(client);
            ::close(server);
            return;
        }
        // The lock covers only the append, because Stall() walks FPairs from another thread.
        std::lock_guard lock(FLock);
        FPairs.push_back({client, server});
    }
    // Copies what one end sent to the other; false once that end closed.
    static bool Relay(int from, int to)
    {
        char buffer[16384];
        const ssize_t got = ::recv(from, buffer, sizeof buffer, 0);
        return got > 0 && ::send(to, buffer, size_t(got), MSG_NOSIGNAL) == got;
    }
    void Run()
    {
        while (!FStop) {
            std::vector<pollfd> fds{{FListener, POLLIN, 0}};
            {
                std::lock_guard lock(FLock);
                for (const TPair &pair : FPairs) {
                    // A stalled pair is still listed, with no events, so that its two slots keep
                    // the index mapping below; data sent to it stays queued in the kernel.
                    const short events = pair.Stalled ? 0 : POLLIN;
                    fds.push_back({pair.Client, events, 0});
                    fds.push_back({pair.Server, events, 0});
                }
            }
            if (::poll(fds.data(), fds.size(), 50) <= 0)
                continue;
            if (fds[0].revents & POLLIN)
                Accept();
            std::lock_guard lock(FLock);
            // Slots 1+2k and 2+2k belong to FPairs[k]; for example, slots 3 and 4 belong to pair
            // 1. A pair accepted in this round lies past the end of fds and is first polled in the
            // next round.
            for (size_t i = 1; i + 1 < fds.size(); i += 2) {
                TPair &pair = FPairs[(i - 1) / 2];
                // Stall() may have run between the two locks; such a pair is left untouched even
                // if poll reported data on it.
                if (pair.Stalled)
                    continue;
                // POLLHUP is treated like input, so a closed end is read, recv returns 0 and the
                // pair ends. Because of the &&, a failed client-to-server relay skips the other
                // direction.
                const bool open =
                    (!(fds[i].revents & (POLLIN | POLLHUP)) || Relay(pair.Client, pair.Server))
                    && (!(fds[i + 1].revents & (POLLIN | POLLHUP))
                        || Relay(pair.Server, pair.Client));
                if (!open) {
                    ::shutdown(pair.Client, SHUT_RDWR);
                    ::shutdown(pair.Server, SHUT_RDWR);
                    pair.Stalled = true; // closed: nothing more to relay
                }
            }
        }
    }

    quint16 FTarget;
    quint16 FPort = 0;
    int FListener = -1;
    std::atomic<bool> FStop{false};
    std::mutex FLock;
    std::vector<TPair> FPairs; // only added to while the relay runs, so the indexes above hold
    std::thread FThread;
};
