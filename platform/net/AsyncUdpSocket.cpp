#include "platform/net/AsyncUdpSocket.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/PlatformContext.h"
#include "platform/foundation/RunLoop.h"

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

using Address = AsyncUdpSocket::Address;

// The queue holds about 13 s of samples; past that the newest state matters, not the oldest.
constexpr std::size_t kQueueLimit = 256;
// A name that did not resolve is asked again at most this often, however fast samples come.
constexpr auto kLookupRetryInterval = std::chrono::seconds(1);

enum Family { kV4 = 0, kV6 = 1 };

struct Destinations {
    std::optional<Address> v4;
    std::optional<Address> v6;
    bool empty() const { return !v4 && !v6; }
};

Destinations firstOfEachFamily(const std::vector<Address>& answers)
{
    Destinations d;
    for (const Address& raw : answers) {
        // The IPv6 socket is v6-only, so it can never reach an IPv4-mapped address; such an
        // answer is the IPv4 host it names.
        const Address a = raw.unmapped();
        if (a.family() == AF_INET && a.length >= sizeof(sockaddr_in) && !d.v4)
            d.v4 = a;
        else if (a.family() == AF_INET6 && a.length >= sizeof(sockaddr_in6) && !d.v6)
            d.v6 = a;
    }
    return d;
}

std::vector<Address> addrinfoAnswers(const std::string& host, std::uint16_t port, int flags)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_protocol = IPPROTO_UDP;
    hints.ai_flags = flags;
    addrinfo* list = nullptr;
    const std::string service = std::to_string(port);
    std::vector<Address> out;
    if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &list) != 0)
        return out;
    for (addrinfo* ai = list; ai; ai = ai->ai_next) {
        if (auto a = Address::from(ai->ai_addr, ai->ai_addrlen))
            out.push_back(*a);
    }
    ::freeaddrinfo(list);
    return out;
}

// Literal addresses need no lookup. AI_NUMERICHOST never consults DNS, so it is safe on
// the main thread and still takes the forms inet_pton refuses ("127.1", "fe80::1%eth0").
std::optional<Destinations> parseNumeric(const std::string& host, std::uint16_t port)
{
    if (auto a = Address::numeric(host, port))
        return firstOfEachFamily({*a});
    Destinations d = firstOfEachFamily(addrinfoAnswers(host, port, AI_NUMERICHOST | AI_NUMERICSERV));
    if (d.empty())
        return std::nullopt;
    return d;
}

Destinations loopbackDestinations(std::uint16_t port)
{
    Destinations d;
    d.v4 = Address::loopback(AF_INET, port);
    d.v6 = Address::loopback(AF_INET6, port);
    return d;
}

void logOnce(const std::string& key, const std::string& message)
{
    if (auto* ctx = PlatformContext::currentOrNull())
        ctx->log().writeOnce(key, message);
}

} // namespace

struct AsyncUdpSocket::Impl : std::enable_shared_from_this<AsyncUdpSocket::Impl> {
    // What a lookup thread may reach. The thread can outlive the socket (a lookup that
    // hangs for seconds), so it holds this, never the socket; the socket clears `loop`
    // under the mutex before it goes.
    struct Link {
        std::mutex mutex;
        RunLoop* loop = nullptr;
    };

    enum class LookupState { Resolved, Waiting, Running, Failed };

    // One remembered destination: the last host and port a send asked for.
    struct Cache {
        bool valid = false;
        std::string host;
        std::uint16_t port = 0;
        LookupState state = LookupState::Waiting;
        Destinations destinations;
        RunLoop::TimePoint failedAt{};
    };

    struct Datagram {
        // Control datagrams fit in place; only a large one takes memory of its own.
        std::array<std::uint8_t, 64> small{};
        std::vector<std::uint8_t> large;
        std::size_t size = 0;
        Address to;
        Family family = kV4;
        long tag = 0;
        std::optional<RunLoop::TimePoint> expires;

        void assign(std::span<const std::uint8_t> data)
        {
            size = data.size();
            if (size <= small.size()) {
                std::copy(data.begin(), data.end(), small.begin());
                large.clear();
            } else {
                large.assign(data.begin(), data.end());
            }
        }
        const std::uint8_t* bytes() const { return size <= small.size() ? small.data() : large.data(); }
    };

    // The queue: a ring of slots allocated once, so that a datagram costs no allocation.
    class Queue {
    public:
        bool empty() const { return count_ == 0; }
        std::size_t size() const { return count_; }
        Datagram& front() { return slots_[head_]; }
        void pop_front()
        {
            head_ = (head_ + 1) % kQueueLimit;
            --count_;
        }
        // The slot for a new last datagram; the caller fills it in.
        Datagram& push_back()
        {
            if (slots_.empty())
                slots_.resize(kQueueLimit);
            Datagram& d = slots_[(head_ + count_) % kQueueLimit];
            ++count_;
            return d;
        }
        void clear() { head_ = count_ = 0; }

    private:
        std::vector<Datagram> slots_;
        std::size_t head_ = 0, count_ = 0;
    };

    AsyncUdpSocketDelegate* delegate = nullptr;
    RunLoop* loop = nullptr;
    int fds[2] = {-1, -1};
    RunLoopRegistration watches[2];
    RunLoopRegistration output;
    short watchedEvents[2] = {0, 0}; // what each watch waits for now
    Queue queue;
    Resolver resolver = &AsyncUdpSocket::systemResolver;
    std::function<void(bool)> activityHandler;
    bool lookupRunning = false;
    Cache cache;
    std::shared_ptr<Link> link = std::make_shared<Link>();
    bool closed = false;

    void open()
    {
        link->loop = loop;
        fds[kV4] = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP);
        if (fds[kV4] < 0)
            logOnce("udp.socket.v4",
                    std::string("UDP: no IPv4 socket (") + std::strerror(errno) + "); datagrams go over IPv6 only");
        fds[kV6] = ::socket(AF_INET6, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP);
        int v6error = fds[kV6] < 0 ? errno : 0;
        int one = 1;
        if (fds[kV6] >= 0 && ::setsockopt(fds[kV6], IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one) != 0) {
            v6error = errno;
            ::close(fds[kV6]);
            fds[kV6] = -1;
        }
        if (fds[kV6] < 0)
            logOnce("udp.socket.v6",
                    std::string("UDP: no IPv6 socket (") + std::strerror(v6error) + "); datagrams go over IPv4 only");

        std::weak_ptr<Impl> weak = weak_from_this();
        for (int i : {kV4, kV6}) {
            if (fds[i] < 0)
                continue;
            watchedEvents[i] = 0;
            watches[i] = loop->watchFd(fds[i], 0, [weak, i](short revents) {
                if (auto self = weak.lock())
                    self->onReady(static_cast<Family>(i), revents);
            });
        }
        // What a pass queued leaves at its end, in the same pass; what the socket cannot take
        // then waits for POLLOUT, and holds the display until it has left.
        output = loop->addOutputHandler([weak] {
            auto self = weak.lock();
            if (!self || self->closed || self->queue.empty())
                return;
            self->transmit();
            if (!self->closed && !self->queue.empty())
                self->loop->holdDisplayForOutput();
        });
    }

    void close()
    {
        if (closed)
            return;
        closed = true;
        {
            std::lock_guard<std::mutex> lock(link->mutex);
            link->loop = nullptr;
        }
        output.reset();
        for (int i : {kV4, kV6}) {
            watches[i].reset();
            if (fds[i] >= 0)
                ::close(fds[i]);
            fds[i] = -1;
        }
        queue.clear();
    }

    bool send(std::span<const std::uint8_t> data, const std::string& host, std::uint16_t port, double timeout, long tag)
    {
        if (closed || host.empty() || host.find('\0') != std::string::npos)
            return false;
        const Destinations* d = destinationsFor(host, port);
        if (!d)
            return false;
        Family family;
        if (d->v4 && fds[kV4] >= 0)
            family = kV4;
        else if (d->v6 && fds[kV6] >= 0)
            family = kV6;
        else
            return false;

        std::optional<long> droppedTag;
        if (queue.size() >= kQueueLimit) {
            droppedTag = queue.front().tag;
            queue.pop_front();
        }
        Datagram& datagram = queue.push_back();
        datagram.assign(data);
        datagram.to = family == kV4 ? *d->v4 : *d->v6;
        datagram.family = family;
        datagram.tag = tag;
        datagram.expires.reset();
        if (timeout >= 0)
            datagram.expires =
                loop->now() + std::chrono::duration_cast<RunLoop::Duration>(std::chrono::duration<double>(timeout));
        // It leaves at the end of this pass, before anything is drawn; only what the socket
        // cannot take then waits for POLLOUT (transmit() sets the watch).
        loop->holdDisplayForOutput();
        if (droppedTag && delegate)
            delegate->onUdpSocketDidNotSendDataWithTag(*droppedTag, ENOBUFS);
        return true;
    }

    // Null while the destination is unknown (lookup running or failed).
    const Destinations* destinationsFor(const std::string& host, std::uint16_t port)
    {
        if (!cache.valid || cache.host != host) {
            cache = Cache{};
            cache.valid = true;
            cache.host = host;
            cache.port = port;
            if (host == "localhost" || host == "loopback") {
                cache.destinations = loopbackDestinations(port);
                cache.state = LookupState::Resolved;
            } else if (auto numeric = parseNumeric(host, port)) {
                cache.destinations = *numeric;
                cache.state = LookupState::Resolved;
            } else {
                cache.state = LookupState::Waiting;
            }
        } else if (cache.port != port) {
            cache.port = port;
            // The answer for a host does not depend on the port: keep it, so that editing
            // the port digit by digit costs no lookup per keystroke. A running lookup
            // stamps the new port when it lands; a failed one keeps its retry pace.
            if (cache.destinations.v4)
                cache.destinations.v4->setPort(port);
            if (cache.destinations.v6)
                cache.destinations.v6->setPort(port);
        }

        switch (cache.state) {
        case LookupState::Resolved:
            return &cache.destinations;
        case LookupState::Running:
            return nullptr;
        case LookupState::Failed:
            if (loop->now() - cache.failedAt < kLookupRetryInterval)
                return nullptr;
            cache.state = LookupState::Waiting;
            [[fallthrough]];
        case LookupState::Waiting:
            startLookupIfIdle();
            return nullptr;
        }
        return nullptr;
    }

    void setActivity(bool active)
    {
        if (activityHandler)
            activityHandler(active);
    }

    void startLookupIfIdle()
    {
        if (lookupRunning || closed || !cache.valid || cache.state != LookupState::Waiting)
            return;
        cache.state = LookupState::Running;
        lookupRunning = true;
        const std::string host = cache.host;
        const std::uint16_t port = cache.port;
        try {
            std::thread([resolver = resolver, link = link, weak = weak_from_this(), host, port] {
                std::vector<Address> answers;
                try {
                    if (resolver)
                        answers = resolver(host, port);
                } catch (...) {
                    answers.clear();
                }
                std::lock_guard<std::mutex> lock(link->mutex);
                if (!link->loop)
                    return;
                link->loop->post([weak, host, port, answers = std::move(answers)] {
                    if (auto self = weak.lock())
                        self->lookupFinished(host, port, answers);
                });
            }).detach();
        } catch (const std::system_error& e) {
            lookupRunning = false;
            cache.state = LookupState::Failed;
            cache.failedAt = loop->now();
            logOnce("udp.lookup.thread", std::string("UDP: cannot start a name lookup (") + e.what() + ")");
            return;
        }
        setActivity(true);
    }

    void lookupFinished(const std::string& host, std::uint16_t port, const std::vector<Address>& answers)
    {
        if (closed)
            return;
        lookupRunning = false;
        if (cache.valid && cache.host == host && cache.state == LookupState::Running) {
            Destinations d = firstOfEachFamily(answers);
            if (d.empty()) {
                cache.state = LookupState::Failed;
                cache.failedAt = loop->now();
            } else {
                if (d.v4)
                    d.v4->setPort(cache.port);
                if (d.v6)
                    d.v6->setPort(cache.port);
                cache.destinations = d;
                cache.state = LookupState::Resolved;
            }
        }
        // A send asked for another name while this lookup ran: look that one up now.
        startLookupIfIdle();
        if (!lookupRunning)
            setActivity(false);
    }

    void updateWatches()
    {
        if (closed)
            return;
        // Only the head's socket is waited on, so that datagrams leave in call order. The loop
        // is told only of a change: a sample that queues behind another changes nothing.
        for (int i : {kV4, kV6}) {
            const short events = !queue.empty() && queue.front().family == i ? POLLOUT : 0;
            if (events != watchedEvents[i]) {
                loop->setWatchEvents(watches[i], events);
                watchedEvents[i] = events;
            }
        }
    }

    void onReady(Family family, short revents)
    {
        if (revents & POLLERR) {
            // A pending socket error would keep poll() reporting; reading it clears it.
            int err = 0;
            socklen_t len = sizeof err;
            ::getsockopt(fds[family], SOL_SOCKET, SO_ERROR, &err, &len);
        }
        transmit();
    }

    void transmit()
    {
        // A delegate report may destroy the socket that makes it.
        auto self = shared_from_this();
        while (!closed && !queue.empty()) {
            Datagram& head = queue.front();
            int err = 0;
            if (head.expires && loop->now() > *head.expires) {
                err = ETIMEDOUT;
            } else {
                ssize_t n;
                do {
                    n = ::sendto(fds[head.family], head.bytes(), head.size, MSG_NOSIGNAL, head.to.get(),
                                 head.to.length);
                } while (n < 0 && errno == EINTR);
                if (n < 0) {
                    err = errno;
                    if (err == EAGAIN || err == EWOULDBLOCK)
                        break;
                    logOnce("udp.send." + std::to_string(err),
                            "UDP: a datagram to " + head.to.toString() + " was dropped (" + std::strerror(err) + ")");
                }
            }
            const long tag = head.tag;
            queue.pop_front();
            if (delegate) {
                if (err)
                    delegate->onUdpSocketDidNotSendDataWithTag(tag, err);
                else
                    delegate->onUdpSocketDidSendDataWithTag(tag);
            }
        }
        updateWatches();
    }

    void flushQueue(double seconds)
    {
        auto self = shared_from_this();
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                   std::chrono::duration<double>(seconds > 0 ? seconds : 0.0));
        for (;;) {
            transmit();
            if (closed || queue.empty())
                return;
            const auto left = deadline - std::chrono::steady_clock::now();
            if (left <= std::chrono::steady_clock::duration::zero())
                return;
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(left).count();
            pollfd p{fds[queue.front().family], POLLOUT, 0};
            ::poll(&p, 1, static_cast<int>(std::max<long long>(1, ms)));
        }
    }
};

AsyncUdpSocket::AsyncUdpSocket(AsyncUdpSocketDelegate* delegate, RunLoop* loop) : impl_(std::make_shared<Impl>())
{
    impl_->delegate = delegate;
    impl_->loop = loop ? loop : &RunLoop::main();
    impl_->open();
}

AsyncUdpSocket::~AsyncUdpSocket()
{
    // The owner is going away: nothing may be reported to it any more, but what it
    // queued still leaves.
    impl_->delegate = nullptr;
    impl_->activityHandler = nullptr;
    impl_->flushQueue(1.0);
    impl_->close();
}

bool AsyncUdpSocket::sendDataToHostPortWithTimeoutTag(std::span<const std::uint8_t> data, const std::string& host,
                                                      std::uint16_t port, double timeout, long tag)
{
    return impl_->send(data, host, port, timeout, tag);
}

size_t AsyncUdpSocket::queuedCount() const { return impl_->queue.size(); }

void AsyncUdpSocket::flushQueue(double seconds) { impl_->flushQueue(seconds); }

void AsyncUdpSocket::setResolver(Resolver resolver)
{
    impl_->resolver = resolver ? std::move(resolver) : Resolver(&AsyncUdpSocket::systemResolver);
    // Answers of the old resolver no longer hold.
    impl_->cache = Impl::Cache{};
}

void AsyncUdpSocket::setActivityHandler(std::function<void(bool)> handler)
{
    impl_->activityHandler = std::move(handler);
}

std::vector<AsyncUdpSocket::Address> AsyncUdpSocket::systemResolver(const std::string& host, std::uint16_t port)
{
    const Destinations d = firstOfEachFamily(addrinfoAnswers(host, port, AI_NUMERICSERV));
    std::vector<Address> out;
    if (d.v4)
        out.push_back(*d.v4);
    if (d.v6)
        out.push_back(*d.v6);
    return out;
}
