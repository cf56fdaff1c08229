/*
 * Implements the log relay, which serialises transport log lines and counts running delivery jobs,
 * and the Host-mode listener table. The host thread calls EnsureListener or StopListener as
 * devices change, and Poll once per tick. Poll asks the readiness set which listeners have a
 * waiting connection and which clients became readable. It then accepts or drops connections and
 * collects lines that it logs after releasing the table lock. SendToClient runs on delivery
 * threads and writes frames on the current client under that same lock.
 */
#include "devices/host_listener.h"

#include <algorithm>

#include "catalog/catalog.h"
#include "catalog/format.h"
#include "devices/sender.h"

namespace tk {

// ---- LogRelay ----------------------------------------------------------------------------------

void LogRelay::SetSink(LogSink sink) {
  std::lock_guard lock(mutex_);
  sink_ = std::move(sink);
}

void LogRelay::Write(std::u16string_view line) {
  std::lock_guard lock(mutex_);
  // Calling the sink under the relay lock is what makes Close wait for a line in progress.
  if (open_ && sink_) sink_(line);
}

std::u16string LogRelay::Emit(const std::function<std::u16string()>& makeLine) {
  std::lock_guard lock(mutex_);
  if (!open_) return {};
  // makeLine also runs under the lock, so nothing is formatted once Close has returned.
  std::u16string line = makeLine();
  if (sink_) sink_(line);
  return line;
}

bool LogRelay::Run(const std::function<void()>& call) {
  std::lock_guard lock(mutex_);
  if (!open_) return false;
  if (call) call();
  return true;
}

void LogRelay::Close() {
  std::lock_guard lock(mutex_);
  open_ = false;
  sink_ = nullptr;
}

bool LogRelay::IsOpen() const {
  std::lock_guard lock(mutex_);
  return open_;
}

void LogRelay::JobStarted() {
  std::lock_guard lock(jobsMutex_);
  ++jobs_;
}

void LogRelay::JobEnded() {
  {
    std::lock_guard lock(jobsMutex_);
    --jobs_;
  }
  // Notified after unlocking, so a woken waiter does not block on jobsMutex_ straight away.
  jobsDone_.notify_all();
}

bool LogRelay::WaitForJobs(int timeoutMs) {
  std::unique_lock lock(jobsMutex_);
  // The predicate handles spurious wake-ups, and a count already at zero returns true at once.
  return jobsDone_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                            [this] { return jobs_ == 0; });
}

// ---- HostListeners -----------------------------------------------------------------------------

namespace {

std::u16string Line(MessageKey key, std::initializer_list<FormatArg> args) {
  return FormatMessage(catalogText(key), args);
}

}  // namespace

HostListeners::~HostListeners() {
  CloseAll();
}

uint64_t HostListeners::Tag(const Entry& entry, bool client) {
  // An Entry holds a string, so its address is at least pointer-aligned and its low bit is free to
  // mark the client. Map nodes do not move, so the tag stays valid until the entry is erased.
  return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&entry)) | (client ? 1u : 0u);
}

void HostListeners::Watch(net::Socket socket, uint64_t tag) {
  // A failed Add would leave a socket unseen, so from then on every poll visits every entry.
  if (!ready_.Add(socket, tag)) visitAll_ = true;
}

void HostListeners::CloseClient(Entry& entry, bool shutDown) {
  if (entry.client == net::kNoSocket) return;
  // Removed from the readiness set before the handle is closed and could be reused under this tag.
  ready_.Remove(entry.client);
  // Callers pass false when the peer has already closed its side.
  if (shutDown) net::ShutdownBoth(entry.client);
  net::Close(entry.client);
  entry.client = net::kNoSocket;
}

void HostListeners::CloseEntry(Entry& entry) {
  CloseClient(entry, true);
  ready_.Remove(entry.listener);
  net::Close(entry.listener);
  entry.listener = net::kNoSocket;
}

void HostListeners::EnsureListener(const Device& device, LogRelay& log) {
  if (device.mode != Host) {
    StopListener(device.id, log);
    return;
  }
  std::u16string line;
  {
    std::lock_guard lock(mutex_);
    if (auto it = entries_.find(device.id); it != entries_.end()) {
      // Same port and a live listener: nothing to do, and no line.
      if (it->second.port == device.port && it->second.listener != net::kNoSocket) return;
      CloseEntry(it->second);
      entries_.erase(it);
    }
    const net::Socket s = net::OpenTcp();
    if (s == net::kNoSocket) {
      // Lines are formatted under the lock but written after it, so the sink never runs with the
      // table locked.
      line = Line(MessageKey::HostListenerFailed, {device.id, device.port, net::LastError()});
    } else {
      net::SetReuseAddress(s);
      net::SetNonBlocking(s, true);
      if (!net::BindAny(s, device.port) || !net::Listen(s, 1)) {
        const int code = net::LastError();
        // LastError is read before Close, which could overwrite it.
        net::Close(s);
        line = Line(MessageKey::HostListenerFailed, {device.id, device.port, code});
      } else {
        // operator[] inserts the entry, and the address of its map node becomes the tag.
        Entry& entry = entries_[device.id];
        entry = Entry{device.id, s, net::kNoSocket, device.port};
        Watch(s, Tag(entry, false));
        line = Line(MessageKey::HostListenerStarted, {device.id, device.port});
      }
    }
  }
  log.Write(line);
}

void HostListeners::StopListener(const std::u16string& deviceId, LogRelay& log) {
  {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(deviceId);
    if (it == entries_.end()) return;
    CloseEntry(it->second);
    entries_.erase(it);
  }
  log.Write(Line(MessageKey::HostListenerStopped, {deviceId}));
}

void HostListeners::DropIfPortDiffers(const std::u16string& deviceId, uint16_t port) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(deviceId);
  // No entry, or the same port: a matching listener is left untouched.
  if (it == entries_.end() || it->second.port == port) return;
  CloseEntry(it->second);
  entries_.erase(it);
}

std::vector<std::u16string> HostListeners::Ids() const {
  std::lock_guard lock(mutex_);
  std::vector<std::u16string> ids;
  ids.reserve(entries_.size());
  for (const auto& [id, entry] : entries_) ids.push_back(id);
  return ids;
}

size_t HostListeners::Size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

bool HostListeners::HasClient(const std::u16string& deviceId) const {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(deviceId);
  return it != entries_.end() && it->second.client != net::kNoSocket;
}

void HostListeners::PollEntry(Entry& entry, bool listenerReady, bool clientReady,
                              std::vector<std::u16string>& lines) {
  if (listenerReady) {
    net::Ipv4 peer = 0;
    // The listener is non-blocking, so a visit with nothing waiting gets kNoSocket instead of
    // stalling the tick.
    const net::Socket accepted = net::Accept(entry.listener, &peer);
    if (accepted != net::kNoSocket) {
      // The newest connection wins; the older one goes without a line.
      CloseClient(entry, true);
      entry.client = accepted;
      net::SetNonBlocking(accepted, true);
      Watch(accepted, Tag(entry, true));
      clientReady = true;  // a fresh connection may already be closed again
      lines.push_back(Line(MessageKey::HostClientConnected, {entry.id, net::FormatIpv4(peer)}));
    }
  }
  // A client with nothing to read is open: only a ready one needs a look.
  if (entry.client != net::kNoSocket && clientReady &&
      net::Peek(entry.client) == net::PeekResult::Closed) {
    // No shutdown, because the peer has already closed.
    CloseClient(entry, false);
    lines.push_back(Line(MessageKey::HostClientDisconnected, {entry.id}));
  }
}

void HostListeners::Poll(LogRelay& log) {
  std::vector<std::u16string> lines;
  {
    std::lock_guard lock(mutex_);
    if (entries_.empty()) return;
    // A zero-wait check. When it fails, or a watch was lost, every entry is visited with both
    // flags set, which works because accept and peek do not block here.
    if (visitAll_ || !ready_.Check(readyTags_, 0)) {
      for (auto& [id, entry] : entries_) PollEntry(entry, true, true, lines);
    } else if (!readyTags_.empty()) {
      // The entries where something happened, in table order, each once.
      struct Hit {
        Entry* entry;
        bool listener;
        bool client;
      };
      std::vector<Hit> hits;
      hits.reserve(readyTags_.size());
      for (const uint64_t tag : readyTags_) {
        // Clearing the low bit restores the entry's address; the bit tells which socket was ready.
        Entry* entry = reinterpret_cast<Entry*>(static_cast<uintptr_t>(tag & ~uint64_t{1}));
        hits.push_back({entry, (tag & 1) == 0, (tag & 1) != 0});
      }
      // Sorting by id gives table order and puts a listener tag and a client tag of one entry next
      // to each other.
      std::sort(hits.begin(), hits.end(),
                [](const Hit& a, const Hit& b) { return a.entry->id < b.entry->id; });
      for (size_t i = 0; i < hits.size();) {
        Hit merged = hits[i];
        // Merges each run of one entry. For example, tags for B's client, A's listener and B's
        // listener become A with the listener flag, then B with both flags.
        for (++i; i < hits.size() && hits[i].entry == merged.entry; ++i) {
          merged.listener |= hits[i].listener;
          merged.client |= hits[i].client;
        }
        PollEntry(*merged.entry, merged.listener, merged.client, lines);
      }
    }
  }
  // Written after the lock is released, so a slow sink never holds up delivery threads.
  for (const std::u16string& line : lines) log.Write(line);
}

Delivery HostListeners::SendToClient(const Device& device, const std::vector<Frame>& frames,
                                     LogRelay& log) {
  bool connected = false;
  int error = 0;
  {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(device.id);
    // An entry with only a listener counts as not connected.
    if (it != entries_.end() && it->second.client != net::kNoSocket) {
      connected = true;
      Entry& entry = it->second;
      for (const Frame& frame : frames) {
        // A short write is not repeated: the device gets what the connection took.
        if (net::Send(entry.client, frame.data(), frame.size()) < 0) {
          error = net::LastError();
          // The broken client is closed here, so later sends report no client until a new
          // connection is accepted.
          CloseClient(entry, true);
          break;
        }
      }
    }
  }
  if (!connected) {
    // Emit formats only while the relay is open, so a job that outlived its engine returns an
    // empty message.
    return {false, log.Emit([&] { return Line(MessageKey::HostNoClient, {device.id}); })};
  }
  if (error != 0) return {false, log.Emit([&] { return NetworkErrorLine(device, error); })};
  // On success the message stays empty; the sent line goes only to the log.
  log.Emit([&] { return RingSentLine(device); });
  return {true, {}};
}

void HostListeners::CloseAll() {
  std::lock_guard lock(mutex_);
  // Also run by the destructor, which has no relay, so nothing is logged.
  for (auto& [id, entry] : entries_) CloseEntry(entry);
  entries_.clear();
}

}  // namespace tk
