/*
 * Gives web tests a local peer: gzip bodies made in memory, a server that answers from registered
 * handlers, and a port where connecting fails. The server's constructor is already listening when
 * it returns, so a test can read the port, register handlers with on() and then send requests. An
 * acceptor thread hands each accepted socket to its own worker, which reads the head, records it,
 * looks up the path and runs the handler. The handler map, the recorded heads and the worker list
 * are shared under one mutex, while an atomic stop flag is polled by the waiting loops so that
 * destruction can join the threads.
 */
#pragma once

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace testsupport {

// `bytes` in gzip form, followed by `zeros` more zero bytes: a few kilobytes that inflate to
// as many megabytes as asked for, the zeros compressed as they are made.
inline std::string gzipped(const std::string& bytes, std::size_t zeros = 0)
{
    z_stream z{};
    // Window bits of 15 give the largest window, and the added 16 makes zlib write a gzip header
    // and trailer instead of its own wrapper.
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("gzipped: deflateInit2 failed");
    std::string out;
    char buffer[16384];
    const std::string zeroBlock(1 << 20, '\0');
    // Runs deflate until the input is used up and a call leaves room in the buffer. A completely
    // filled buffer may mean more output is pending, so the loop goes round again; with Z_FINISH
    // this is what drains the end of the stream.
    auto feed = [&](const std::string& in, std::size_t n, int flush) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        z.avail_in = static_cast<uInt>(n);
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer);
            z.avail_out = sizeof buffer;
            deflate(&z, flush);
            out.append(buffer, sizeof buffer - z.avail_out);
        } while (z.avail_out == 0 || z.avail_in > 0);
    };
    feed(bytes, bytes.size(), Z_NO_FLUSH);
    // Feeds one shared block repeatedly, so memory use doesn't grow with `zeros`: 2,621,440 zeros
    // go in as two blocks of 1,048,576 and one of 524,288.
    for (std::size_t left = zeros; left > 0;) {
        const std::size_t n = std::min(left, zeroBlock.size());
        feed(zeroBlock, n, Z_NO_FLUSH);
        left -= n;
    }
    // Z_FINISH flushes what deflate still holds and writes the gzip trailer, so it must come after
    // all the input, even when that input was empty.
    feed(std::string(), 0, Z_FINISH);
    deflateEnd(&z);
    return out;
}

// A small HTTP/1.1 server on 127.0.0.1 for the web tests: one thread per connection, one
// request per connection, a handler per path. Handlers write whatever they like, as slowly
// as they like (silence and trickles included); every request's head is kept for checks.
class LoopbackHttpServer {
public:
    // One accepted socket as its handler sees it. It lives on the worker's stack and its socket is
    // closed after the handler returns, so a handler must not keep the reference.
    class Connection {
    public:
        const std::string& requestHead() const { return head_; }
        const std::string& path() const { return path_; }
        // False once the client is gone or the server is stopping.
        bool send(const std::string& bytes)
        {
            std::size_t done = 0;
            while (done < bytes.size()) {
                // A single call may take only part of the bytes, hence the loop. MSG_NOSIGNAL
                // turns a write to a closed connection into an error return; otherwise SIGPIPE
                // could end the test process.
                const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
                if (n <= 0)
                    return false;
                done += std::size_t(n);
            }
            return !server_->stopping_;
        }
        // Waits, returning false early when the server stops.
        bool wait(std::chrono::milliseconds d)
        {
            const auto end = std::chrono::steady_clock::now() + d;
            while (std::chrono::steady_clock::now() < end) {
                if (server_->stopping_)
                    return false;
                // Sleeping in short steps lets a long wait notice the stop flag after about 10 ms,
                // so the destructor's join isn't held for the full duration.
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            return !server_->stopping_;
        }
        // A whole response with a body and its length.
        void respond(int status, const std::string& body, const std::string& type = "text/html",
                     const std::string& extraHeaders = "")
        {
            // The blank line that ends the head follows `extraHeaders` directly, so each header
            // passed there must carry its own "\r\n", as in "X-A: 1\r\n".
            send("HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: " + type + "\r\nContent-Length: " +
                 std::to_string(body.size()) + "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body);
        }
        void redirect(const std::string& location)
        {
            send("HTTP/1.1 302 Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        }

    private:
        friend class LoopbackHttpServer;
        int fd_ = -1;
        std::string head_, path_;
        LoopbackHttpServer* server_ = nullptr;
    };
    using Handler = std::function<void(Connection&)>;

    LoopbackHttpServer()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        // The port stays zero, so the kernel picks a free one at bind, and getsockname below reads
        // back which. Tests running side by side therefore don't compete for a fixed number.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 16) != 0)
            throw std::runtime_error("loopback HTTP server: cannot listen");
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        // Started last, once the socket is listening and every member the thread uses has been
        // initialised.
        acceptor_ = std::thread([this] { acceptLoop(); });
    }

    ~LoopbackHttpServer()
    {
        stopping_ = true;
        // The acceptor is joined before the workers are collected, so no new worker can be added
        // after the swap.
        acceptor_.join();
        std::vector<std::thread> workers;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // The threads are moved out so they can be joined without the lock: a worker still in
            // serve() may need the mutex, and joining it while holding that would deadlock.
            workers.swap(workers_);
        }
        for (auto& t : workers)
            t.join();
        ::close(fd_);
    }

    int port() const { return port_; }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    // Registering a path again replaces its handler; a request already being handled goes on with
    // the copy it took.
    void on(const std::string& path, Handler handler)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        handlers_[path] = std::move(handler);
    }
    std::vector<std::string> requestHeads() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return heads_;
    }
    std::size_t requestCount() const { return requestHeads().size(); }

private:
    void acceptLoop()
    {
        while (!stopping_) {
            pollfd p{fd_, POLLIN, 0};
            // The 20 ms timeout bounds how long a stop goes unnoticed when nobody connects.
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0)
                continue;
            std::lock_guard<std::mutex> lock(mutex_);
            workers_.emplace_back([this, c] { serve(c); });
        }
    }

    void serve(int fd)
    {
        Connection conn;
        conn.fd_ = fd;
        conn.server_ = this;
        std::string head;
        char buf[4096];
        // Reads until the blank line, the client's close, an error or a stop. Whatever arrived is
        // still recorded, so a head may be incomplete, or may include the first body bytes if they
        // came in the same read.
        while (head.find("\r\n\r\n") == std::string::npos && !stopping_) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            head.append(buf, std::size_t(n));
        }
        conn.head_ = head;
        // For "GET /a HTTP/1.1" the spaces are at 3 and 6, giving the path "/a". A query string
        // stays part of the path and must match the registered key exactly. Without two spaces the
        // path stays empty.
        const auto sp1 = head.find(' '), sp2 = head.find(' ', sp1 + 1);
        if (sp1 != std::string::npos && sp2 != std::string::npos)
            conn.path_ = head.substr(sp1 + 1, sp2 - sp1 - 1);
        // The handler is copied under the lock and run outside it, so a slow one doesn't block
        // other requests, and it may itself call on() or requestHeads().
        Handler handler;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Recorded before the handler runs, so a client that has its response can rely on its
            // request being counted.
            heads_.push_back(head);
            auto found = handlers_.find(conn.path_);
            if (found != handlers_.end())
                handler = found->second;
        }
        if (handler)
            handler(conn);
        else
            conn.respond(404, "<html><head><title>Not here</title></head><body><h1>Not found</h1></body></html>");
        ::shutdown(fd, SHUT_WR);
        ::close(fd);
    }

    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    // Mutable so that the const requestHeads() can lock it.
    mutable std::mutex mutex_;
    std::vector<std::thread> workers_;
    std::map<std::string, Handler> handlers_;
    std::vector<std::string> heads_;
};

// A loopback TCP port that refuses every connection while this object lives: bound, never
// listening, and held, so that no server of a test running beside it can be given the port.
class RefusingPort {
public:
    RefusingPort()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("no loopback port to hold");
        port_ = ntohs(address.sin_port);
    }
    ~RefusingPort() { ::close(fd_); }
    // A copy would close the same descriptor a second time and could give up the port while the
    // other object still counts on it.
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

} // namespace testsupport
