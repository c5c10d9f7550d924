/*
 * Serves a simulated meter line on a pseudo-terminal or on a loopback TCP port. A background
 * thread runs run(). It polls an eventfd and the line, feeds the incoming bytes to engine_ under
 * mu_, and performs the resulting actions with the lock released. Writes are paced by the fault
 * settings, and the state file is saved whenever the engine reports a change. Every public
 * accessor takes mu_ and reads or changes engine_, so callers on other threads and the I/O thread
 * see one consistent engine. Call startPty or startTcp once, then stop (the destructor also calls
 * it). waitFor lets a caller block until the counters reach a condition, since run signals
 * changed_ after every pass.
 */
#include "sim/meter34/Emulator.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "sim/replay/Replay.h"

namespace sim34 {

using common::DateTime;

namespace {

// Resets fd to -1, so closing an already closed descriptor again does nothing; stop relies on
// this.
void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// error may be null when the caller does not want the text.
bool Fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

// Reads errno at once, which is why the start functions build this text before calling stop(),
// which could change errno.
std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

// engine_ is built from config_ after config_ has taken the moved value. This works only when
// config_ is declared before engine_.
Emulator::Emulator(Config config) : config_(std::move(config)), engine_(config_) {}

Emulator::~Emulator() { stop(); }

// Loads the state file when it exists: a missing file (ENOENT) starts fresh, and any other stat
// error fails. A loaded state whose number engine_ knows replaces that meter's state but keeps the
// running version. Unknown numbers are parked in foreign_ so saveState writes them back unchanged.
// The eventfd created last is what stop() and dropCarrier() use to wake the poll in run().
bool Emulator::startCommon(std::string* error) {
    if (running()) return Fail(error, "the emulator is already running");
    stop_ = false;
    if (!config_.stateFile.empty()) {
        struct stat st {};
        if (::stat(config_.stateFile.c_str(), &st) == 0) {
            std::vector<MeterState> loaded;
            std::string why;
            if (!LoadStateFile(config_.stateFile, loaded, why)) return Fail(error, "state file " + why);
            std::lock_guard<std::mutex> lock(mu_);
            foreign_.clear();
            for (auto& s : loaded) {
                MeterModel* m = engine_.meter(s.number);
                if (m == nullptr) {
                    foreign_.push_back(std::move(s));
                    continue;
                }
                // The version is the device's identity: the command line says which it is.
                s.version = m->state().version;
                m->state() = std::move(s);
                m->energy().invalidate();
            }
        } else if (errno != ENOENT) {
            return Fail(error, Errno("state file " + config_.stateFile));
        }
    }
    // Non-blocking, so draining it in run never stalls. stop() also uses wake_ >= 0 as the sign
    // that a start got this far.
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_ < 0) return Fail(error, Errno("eventfd"));
    return true;
}

// On any failure after startCommon, stop() closes whatever was opened and the captured error text
// is returned.
bool Emulator::startPty(std::string* error) {
    if (!startCommon(error)) return false;
    tcp_ = false;
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
        const std::string e = Errno("pseudo-terminal");
        stop();
        return Fail(error, e);
    }
    char name[128] = {};
    if (::ptsname_r(master_, name, sizeof name) != 0) {
        const std::string e = Errno("ptsname");
        stop();
        return Fail(error, e);
    }
    slavePath_ = name;
    // One descriptor of the slave stays open here: without it the master sees
    // a hang-up between two client connections, and the line settings would
    // be lost. Raw mode, so bytes pass unchanged before the client sets it.
    slaveKeep_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slaveKeep_ < 0) {
        const std::string e = Errno(slavePath_);
        stop();
        return Fail(error, e);
    }
    termios t{};
    ::tcgetattr(slaveKeep_, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(slaveKeep_, TCSANOW, &t);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    {
        std::lock_guard<std::mutex> lock(mu_);
        // A pseudo-terminal line exists from the start, so the engine is told of a connection
        // here; in TCP mode this happens on each accept instead.
        engine_.connected(&pending_);
    }
    // The thread starts only after every descriptor is ready, since run reads them without checks.
    thread_ = std::thread([this] { run(); });
    return true;
}

bool Emulator::startTcp(int port, std::string* error) {
    if (!startCommon(error)) return false;
    tcp_ = true;
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener_ < 0) {
        const std::string e = Errno("socket");
        stop();
        return Fail(error, e);
    }
    int one = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    // The range is checked here too because the cast to uint16 would otherwise wrap, for example
    // 65536 becoming 0.
    if (port < 0 || port > 65535 || ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listener_, 4) != 0) {
        const std::string e = Errno("127.0.0.1:" + std::to_string(port));
        stop();
        return Fail(error, e);
    }
    socklen_t len = sizeof a;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { run(); });
    return true;
}

// Sets stop_ and writes the eventfd so a blocked poll returns at once, then joins. The final save
// is forced with markStateChanged even when nothing changed, and only when a start created wake_.
// A second call finds wake_ at -1 and only closes descriptors that are already -1.
void Emulator::stop() {
    if (thread_.joinable()) {
        stop_ = true;
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto r = ::write(wake_, &one, sizeof one);
        thread_.join();
    }
    if (!config_.stateFile.empty() && wake_ >= 0) {
        {
            std::lock_guard<std::mutex> lock(mu_);
            engine_.markStateChanged();
        }
        saveState();
    }
    closeClient();
    CloseFd(listener_);
    CloseFd(slaveKeep_);
    CloseFd(master_);
    CloseFd(wake_);
}

void Emulator::closeClient() { CloseFd(client_); }

// The states are copied under mu_ and written to disk with the lock released, so other callers are
// not held up by file I/O. It returns early when takeStateChanged reports nothing to write. A
// failed write is logged and marked changed again, so the next pass retries.
void Emulator::saveState() {
    if (config_.stateFile.empty()) return;
    std::vector<MeterState> states;
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (!engine_.takeStateChanged()) return;
        for (const auto& m : engine_.meters()) states.push_back(m->state());
        states.insert(states.end(), foreign_.begin(), foreign_.end());
    }
    std::string why;
    const bool ok = SaveStateFile(config_.stateFile, states, why);
    std::lock_guard<std::mutex> lock(mu_);
    if (ok) {
        ++saves_;
    } else {
        engine_.note("state file not saved: " + why);
        engine_.markStateChanged();  // try again after the next change
    }
}

// Each pass polls the eventfd and the line and reads what arrived. It performs the actions from
// the input, then those from the engine's timers and pending_, lifts the pseudo-terminal lock,
// saves state and notifies waiters. Actions are performed with mu_ released, so pauses and slow
// writes never hold the lock.
void Emulator::run() {
    std::vector<Action> actions;
    std::uint8_t buf[4096];
    while (!stop_) {
        pollfd fds[2];
        fds[0] = pollfd{wake_, POLLIN, 0};
        // In TCP mode the listener is polled only while no client is connected, so one client is
        // served at a time.
        const int io = tcp_ ? (client_ >= 0 ? client_ : listener_) : master_;
        fds[1] = pollfd{io, POLLIN, 0};
        int timeout = -1;
        {
            std::lock_guard<std::mutex> lock(mu_);
            if (const auto next = engine_.nextTimer()) {
                // Rounded up so the poll does not wake just before the timer. A timer 1234.2 ms
                // away gives 1235; one already past gives a negative value, which the clamp turns
                // into 0.
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now()).count();
                timeout = static_cast<int>(std::clamp<long long>(left, 0, 60000));
            }
        }
        // A pseudo-terminal is looked after twice a second (see below).
        if (!tcp_ && (timeout < 0 || timeout > 500)) timeout = 500;
        const int r = ::poll(fds, 2, timeout);
        // Any poll failure other than an interrupt ends the thread.
        if (r < 0 && errno != EINTR) break;
        // Reading resets the eventfd counter, so it stops being readable until the next wake.
        if (fds[0].revents & POLLIN) {
            std::uint64_t v;
            [[maybe_unused]] const auto n = ::read(wake_, &v, sizeof v);
        }
        if (stop_) break;
        // Any event counts, including a hang-up. The read that follows then reports it as end of
        // input or an error.
        if (r > 0 && fds[1].revents != 0) {
            if (tcp_ && client_ < 0) {
                const int c = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (c >= 0) {
                    client_ = c;
                    std::lock_guard<std::mutex> lock(mu_);
                    ++connections_;
                    engine_.connected(&pending_);
                } else if (errno != EAGAIN && errno != EINTR && errno != ECONNABORTED) {
                    pause(20);  // out of descriptors, say: try again shortly rather than spin
                }
            } else {
                const ssize_t n = tcp_ ? ::recv(io, buf, sizeof buf, 0) : ::read(io, buf, sizeof buf);
                if (n > 0) {
                    std::lock_guard<std::mutex> lock(mu_);
                    // feed appends its actions to actions, which are performed only after this
                    // lock is released.
                    engine_.feed(buf, static_cast<std::size_t>(n), Clock::now(), DateTime::now(), actions);
                } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                    if (tcp_) {
                        closeClient();  // the next client may come
                    } else {
                        pause(20);  // a pseudo-terminal without its slave side: nothing to read yet
                    }
                }
            }
        }
        perform(actions);
        {
            std::lock_guard<std::mutex> lock(mu_);
            engine_.tick(Clock::now(), actions);
            // pending_ collects actions queued from other threads, such as by dropCarrier, and
            // from the connection notice; they join the timer actions here.
            actions.insert(actions.end(), pending_.begin(), pending_.end());
            pending_.clear();
        }
        perform(actions);
        // The client's serial link locks the port (TIOCEXCL); on a pseudo-
        // terminal that lock outlives the client and would keep the next
        // connection out, so the emulator lifts it again.
        if (!tcp_) ::ioctl(slaveKeep_, TIOCNXCL);
        // Saved on every pass, but saveState writes only when the engine has marked a change.
        saveState();
        // Wakes waitFor callers after each pass so they can re-test their condition.
        changed_.notify_all();
    }
}

// Sleeps in slices of at most 20 ms so stop() is honoured quickly. 50 ms runs as 20, 20 and 10. It
// returns false when stopped before the end.
bool Emulator::pause(int ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (!stop_) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<long long>(left, 20)));
    }
    return false;
}

// Loops over partial writes. On a full buffer it waits up to one second for room, then gives up.
// Any other error closes a TCP client. MSG_NOSIGNAL keeps a vanished TCP client from raising
// SIGPIPE.
bool Emulator::writeAll(const std::uint8_t* data, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
        const int io = tcp_ ? client_ : master_;
        if (io < 0 || stop_) return false;
        const ssize_t r = tcp_ ? ::send(io, data + done, n - done, MSG_NOSIGNAL) : ::write(io, data + done, n - done);
        if (r > 0) {
            done += static_cast<std::size_t>(r);
            continue;
        }
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Nobody reads (a pseudo-terminal without a client): give up after a while.
            pollfd p{io, POLLOUT, 0};
            if (::poll(&p, 1, 1000) <= 0) return false;
            continue;
        }
        if (tcp_) closeClient();
        return false;
    }
    return true;
}

// The faults are copied once under the lock, so one batch of actions uses one consistent set of
// settings.
void Emulator::perform(std::vector<Action>& actions) {
    if (actions.empty()) return;
    Faults f;
    {
        std::lock_guard<std::mutex> lock(mu_);
        f = engine_.faults;
    }
    // At a line speed each byte takes 10 bit times on the wire.
    const auto send = [&](const std::uint8_t* data, std::size_t n) {
        // A baud of 0 or less disables pacing. With pacing, byte i may leave from start + i × 10 /
        // baud seconds: at 100 bit/s each byte takes 0.1 s, so after 0.25 s the bound due is 3
        // bytes.
        if (f.baud <= 0) return writeAll(data, n);
        const double perByte = 10.0 / f.baud;
        const auto start = Clock::now();
        std::size_t i = 0;
        while (i < n) {
            const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
            const std::size_t due = std::min(n, static_cast<std::size_t>(elapsed / perByte) + 1);
            if (due > i) {
                if (!writeAll(data + i, due - i)) return false;
                i = due;
                continue;
            }
            // Waits until byte i's slot begins, at least 1 ms so the loop never spins.
            const auto next = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(i * perByte));
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
            if (!pause(static_cast<int>(std::max<long long>(wait, 1)))) return false;
        }
        return true;
    };
    for (auto& a : actions) {
        if (stop_) break;
        switch (a.kind) {
            case Action::Write:
                // A failed send is not reported further; writeAll has already closed a broken TCP
                // client.
                send(a.bytes.data(), a.bytes.size());
                break;
            case Action::Busy:
                pause(a.ms);
                break;
            case Action::Hangup:
                // A TCP client is disconnected; a serial line instead receives the action's bytes.
                if (tcp_) closeClient();
                else send(a.bytes.data(), a.bytes.size());
                break;
            // Waits the reply delay, then sends in pieces with a gap between them. A 45-byte reply
            // with a chunk of 20 goes out as 20, 20 and 5 bytes with two gaps. A chunk of 0 sends
            // the reply whole. A stop or failed send abandons the rest.
            case Action::Reply: {
                if (f.replyDelayMs > 0 && !pause(f.replyDelayMs)) break;
                const std::size_t chunk = f.splitChunk > 0 ? static_cast<std::size_t>(f.splitChunk) : a.bytes.size();
                for (std::size_t i = 0; i < a.bytes.size(); i += chunk) {
                    if (i > 0 && !pause(f.splitGapMs)) break;
                    if (!send(a.bytes.data() + i, std::min(chunk, a.bytes.size() - i))) break;
                }
                break;
            }
        }
    }
    actions.clear();
}

// ---- meter state ----

void Emulator::setMeterNumber(std::uint32_t number) {
    std::lock_guard<std::mutex> lock(mu_);
    engine_.main().state().number = number;
    engine_.main().markDirty();
}

std::uint32_t Emulator::meterNumber() const {
    std::lock_guard<std::mutex> lock(mu_);
    return engine_.main().state().number;
}

void Emulator::setVersion(std::uint16_t version) {
    std::lock_guard<std::mutex> lock(mu_);
    // Unlike the other setters, this does not call markDirty; startCommon overrides a loaded
    // version with the running one anyway.
    engine_.main().state().version = version;
}

void Emulator::setKeys(std::uint32_t keyA, std::uint32_t keyB) {
    std::lock_guard<std::mutex> lock(mu_);
    engine_.main().state().keyA = keyA;
    engine_.main().state().keyB = keyB;
    engine_.main().markDirty();
}

void Emulator::setPassword(int level, std::uint32_t password) {
    // Levels 1 and 2 map to password[0] and password[1]; any other level is ignored.
    if (level != 1 && level != 2) return;
    std::lock_guard<std::mutex> lock(mu_);
    engine_.main().state().password[static_cast<std::size_t>(level - 1)] = password;
    engine_.main().markDirty();
}

std::uint32_t Emulator::keyA() const {
    std::lock_guard<std::mutex> lock(mu_);
    return engine_.main().state().keyA;
}

std::uint32_t Emulator::keyB() const {
    std::lock_guard<std::mutex> lock(mu_);
    return engine_.main().state().keyB;
}

std::uint32_t Emulator::password(int level) const {
    // Any level other than 1 or 2 reads as 0.
    if (level != 1 && level != 2) return 0;
    std::lock_guard<std::mutex> lock(mu_);
    return engine_.main().state().password[static_cast<std::size_t>(level - 1)];
}

void Emulator::setClockOffsetMs(std::int64_t ms) {
    std::lock_guard<std::mutex> lock(mu_);
    engine_.main().state().clockOffsetMs = ms;
    engine_.main().markDirty();
}

std::int64_t Emulator::clockOffsetMs() const {
    std::lock_guard<std::mutex> lock(mu_);
    return engine_.main().state().clockOffsetMs;
}

void Emulator::setMeterTime(const DateTime& meterTime) {
    std::lock_guard<std::mutex> lock(mu_);
    engine_.main().setClock(meterTime, DateTime::now());
}

DateTime Emulator::meterTime() const {
    std::lock_guard<std::mutex> lock(mu_);
    return engine_.main().clock(DateTime::now());
}

bool Emulator::sessionOpen() const {
    std::lock_guard<std::mutex> lock(mu_);
    return engine_.main().sessionOpen();
}

bool Emulator::transparentMode() const {
    std::lock_guard<std::mutex> lock(mu_);
    return engine_.main().transparent();
}

// Number 0 selects the main meter, and an unknown number returns false without calling f. f runs
// while mu_ is held, and std::mutex is not recursive, so f must not call any Emulator member that
// locks it.
bool Emulator::withMeter(const std::function<void(MeterModel&)>& f, std::uint32_t number) {
    std::lock_guard<std::mutex> lock(mu_);
    MeterModel* m = number == 0 ? &engine_.main() : engine_.meter(number);
    if (m == nullptr) return false;
    f(*m);
    // Whatever the caller changed may touch the schedule or the history.
    m->energy().invalidate();
    m->markDirty();
    return true;
}

// ---- faults ----

void Emulator::setFaults(const Faults& faults) {
    std::lock_guard<std::mutex> lock(mu_);
    engine_.faults = faults;
}

Faults Emulator::faults() const {
    std::lock_guard<std::mutex> lock(mu_);
    return engine_.faults;
}

void Emulator::setSilence(int requests) {
    std::lock_guard<std::mutex> lock(mu_);
    engine_.faults.silence = requests;
}

void Emulator::setBadCheck(int replies) {
    std::lock_guard<std::mutex> lock(mu_);
    engine_.faults.badCheck = replies;
}

void Emulator::setWrongPacket(int replies) {
    std::lock_guard<std::mutex> lock(mu_);
    engine_.faults.wrongPacket = replies;
}

void Emulator::setOtherMeter(int replies) {
    std::lock_guard<std::mutex> lock(mu_);
    engine_.faults.otherMeter = replies;
}

void Emulator::setStaleReply(int replies) {
    std::lock_guard<std::mutex> lock(mu_);
    engine_.faults.staleReply = replies;
}

void Emulator::forceResult(std::uint8_t command, std::uint8_t result) {
    std::lock_guard<std::mutex> lock(mu_);
    engine_.faults.forcedResults[command] = result;
}

void Emulator::clearForcedResults() {
    std::lock_guard<std::mutex> lock(mu_);
    engine_.faults.forcedResults.clear();
}

void Emulator::setBaud(int baud) {
    std::lock_guard<std::mutex> lock(mu_);
    // Negative values become 0, which perform treats as no pacing.
    engine_.faults.baud = std::max(0, baud);
}

void Emulator::setSplit(int chunkBytes, int gapMs) {
    std::lock_guard<std::mutex> lock(mu_);
    // A chunk of 0 means each reply is sent whole.
    engine_.faults.splitChunk = std::max(0, chunkBytes);
    engine_.faults.splitGapMs = std::max(0, gapMs);
}

void Emulator::setCarrierLossAfter(int replies) {
    std::lock_guard<std::mutex> lock(mu_);
    engine_.faults.carrierLossAfter = std::max(0, replies);
}

void Emulator::setReplyDelayMs(int ms) {
    std::lock_guard<std::mutex> lock(mu_);
    engine_.faults.replyDelayMs = std::max(0, ms);
}

// The engine queues its actions into pending_, and the eventfd write makes run perform them now
// rather than at the next poll timeout.
void Emulator::dropCarrier() {
    {
        std::lock_guard<std::mutex> lock(mu_);
        engine_.dropCarrier(pending_);
    }
    if (wake_ >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto r = ::write(wake_, &one, sizeof one);
    }
}

// ---- replay ----

bool Emulator::replayStopped() const {
    std::lock_guard<std::mutex> lock(mu_);
    // False when no replay is loaded, as are replayComplete and replayReport's empty result.
    return engine_.replay() != nullptr && engine_.replay()->Stopped();
}

bool Emulator::replayComplete() const {
    std::lock_guard<std::mutex> lock(mu_);
    return engine_.replay() != nullptr && engine_.replay()->Complete();
}

std::string Emulator::replayReport() const {
    std::lock_guard<std::mutex> lock(mu_);
    const simreplay::Replayer* r = engine_.replay();
    if (r == nullptr) return {};
    // A stopped replay reports its failure; otherwise the report shows the progress so far.
    return r->Stopped() ? r->Failure() : r->Progress();
}

// ---- log and counters ----

std::vector<LogEntry> Emulator::log() const {
    std::lock_guard<std::mutex> lock(mu_);
    // A copy is returned, so the caller may keep it after the lock is released.
    return std::vector<LogEntry>(engine_.log().begin(), engine_.log().end());
}

// Only incoming Request and Query entries are included, in log order.
std::vector<std::vector<std::uint8_t>> Emulator::requests() const {
    std::lock_guard<std::mutex> lock(mu_);
    std::vector<std::vector<std::uint8_t>> out;
    for (const auto& e : engine_.log())
        if (e.dir == LogEntry::Dir::In && (e.kind == LogEntry::Kind::Request || e.kind == LogEntry::Kind::Query))
            out.push_back(e.bytes);
    return out;
}

// Only outgoing Reply and Answer entries are included, in log order.
std::vector<std::vector<std::uint8_t>> Emulator::replies() const {
    std::lock_guard<std::mutex> lock(mu_);
    std::vector<std::vector<std::uint8_t>> out;
    for (const auto& e : engine_.log())
        if (e.dir == LogEntry::Dir::Out && (e.kind == LogEntry::Kind::Reply || e.kind == LogEntry::Kind::Answer))
            out.push_back(e.bytes);
    return out;
}

std::vector<std::uint8_t> Emulator::rawInput() const {
    std::lock_guard<std::mutex> lock(mu_);
    return engine_.rawIn();
}

void Emulator::clearLog() {
    std::lock_guard<std::mutex> lock(mu_);
    engine_.clearLog();
}

// Requires mu_ to be held by the caller. connections_ and saves_ are kept by the emulator itself
// and are added to the engine's counters.
Counters Emulator::countersLocked() const {
    Counters c = engine_.counters();
    c.connections = connections_;
    c.stateSaves = saves_;
    return c;
}

Counters Emulator::counters() const {
    std::lock_guard<std::mutex> lock(mu_);
    return countersLocked();
}

// pred is evaluated with mu_ held, on entry and after each notification from run, so it must not
// call locking members. The result is false when ms passes with pred still false.
bool Emulator::waitFor(const std::function<bool(const Counters&)>& pred, int ms) const {
    std::unique_lock<std::mutex> lock(mu_);
    return changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return pred(countersLocked()); });
}

}  // namespace sim34
