// MixerFanoutBench.cpp — value fan-out of a mixer server beside Redis pub/sub and a Mosquitto broker.
//
// One writer sets 1,000 addresses per batch; N loopback clients each watch all 1,000. A batch
// is done when every client has seen the batch's value of every address; the next batch
// starts then, so exactly one batch is in flight. Every value carries its batch's send time
// and its address index in 8 bytes (as the mixer's int64 value, 9 bytes on the wire with
// its kind byte; the brokers get the same 9 bytes as payload), so each delivery yields one
// latency sample. The brokers are spoken to over plain sockets (RESP and MQTT 3.1.1).
#include "MixerFanoutBenchSupport.h"

#include "automation/NetworkControlPointValueUpdateGateway.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ControlPointSetUtilities.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/ListValueSet.h"
#include "msgkit/iogateway/MessageIOGateway.h"
#include "msgkit/message/Message.h"
#include "msgkit/reflector/AbstractReflectSession.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "ravozo/HostMixerSession.h"
#include "ravozo/MixerClientSession.h"
#include "ravozo/MixerServer.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace msgkit {
namespace {

using bench::FanoutTransport;

/// A broker process started with an argument vector, output discarded; stopped (SIGTERM,
/// then reaped) by Stop or the destructor. Only the child this object started is signalled.
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess() { Stop(); }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Start(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int result = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0) pid_ = -1;
    return pid_ > 0;
  }
  void Stop() {
    if (pid_ <= 0) return;
    (void)kill(pid_, SIGTERM);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

/// A private temporary file, removed with the object.
class TempFile {
 public:
  TempFile() = default;
  ~TempFile() {
    if (!path_.empty()) (void)unlink(path_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  bool Write(const std::string& text) {
    char pattern[] = "/tmp/fanout-bench-XXXXXX";
    const int fd = mkstemp(pattern);
    if (fd < 0) return false;
    path_ = pattern;
    const bool ok = SendAllToFile(fd, text);
    bench::CloseQuietly(fd);
    return ok;
  }
  const std::string& Path() const { return path_; }

 private:
  static bool SendAllToFile(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
      const ssize_t wrote = write(fd, text.data() + done, text.size() - done);
      if (wrote <= 0) return false;
      done += size_t(wrote);
    }
    return true;
  }
  std::string path_;
};

std::string AddressTopic(uint32_t index) { return "Input/Level/" + std::to_string(index); }

// ---------------------------------------------------------------------------------------
// Redis pub/sub: one channel per address, every client subscribes to all 1,000 channels.

/// Parses one RESP value at `pos`; false when the buffer does not yet hold all of it.
/// Arrays fill `parts` with their bulk strings and integers (as text); others give one part.
bool ParseResp(const std::string& buffer, size_t& pos, std::vector<std::string>& parts) {
  size_t cursor = pos;
  auto readLine = [&](std::string& line) {
    const size_t end = buffer.find("\r\n", cursor);
    if (end == std::string::npos) return false;
    line.assign(buffer, cursor, end - cursor);
    cursor = end + 2;
    return true;
  };
  std::string line;
  if (!readLine(line) || line.empty()) return false;
  parts.clear();
  size_t count = 1;
  bool haveLine = true;
  if (line[0] == '*') {
    count = std::strtoul(line.c_str() + 1, nullptr, 10);
    haveLine = false;
  }
  for (size_t i = 0; i < count; ++i) {
    if (!haveLine && !readLine(line)) return false;
    haveLine = false;
    if (line.empty()) return false;
    if (line[0] == '$') {
      const size_t length = std::strtoul(line.c_str() + 1, nullptr, 10);
      if (buffer.size() < cursor + length + 2) return false;
      parts.emplace_back(buffer, cursor, length);
      cursor += length + 2;
    } else {
      parts.push_back(line.substr(1));
    }
  }
  pos = cursor;
  return true;
}

class RedisTransport final : public FanoutTransport {
 public:
  const char* Name() const override { return "redis"; }

  bool Open(uint32_t clients, std::string& error) override {
    const uint16_t port = bench::PickFreePort();
    const std::string portText = std::to_string(port);
    if (!broker_.Start({"/usr/bin/redis-server", "--port", portText, "--bind", "127.0.0.1", "--save", "",
                        "--appendonly", "no", "--protected-mode", "no", "--client-output-buffer-limit",
                        "pubsub 0 0 0", "--loglevel", "warning"})) {
      error = "redis-server did not start";
      return false;
    }
    writer_ = bench::ConnectWithRetry(port);
    if (writer_ < 0) {
      error = "redis-server does not accept connections";
      return false;
    }
    std::string subscribe = "*" + std::to_string(kAddresses + 1) + "\r\n$9\r\nSUBSCRIBE\r\n";
    for (uint32_t i = 0; i < kAddresses; ++i) subscribe += Bulk(AddressTopic(i));
    for (uint32_t c = 0; c < clients; ++c) {
      const int fd = bench::ConnectWithRetry(port);
      if (fd < 0 || !bench::SendAll(fd, subscribe.data(), subscribe.size())) {
        error = "subscriber connect failed";
        return false;
      }
      subscribers_.push_back(fd);
      buffers_.emplace_back();
    }
    // Every client must have all 1,000 confirmations before the first batch.
    for (uint32_t c = 0; c < clients; ++c) {
      uint32_t confirmed = 0;
      std::vector<std::string> parts;
      size_t pos = 0;
      while (confirmed < kAddresses) {
        if (!bench::ReadSome(subscribers_[c], buffers_[c])) {
          error = "subscribe confirmation missing";
          return false;
        }
        while (ParseResp(buffers_[c], pos, parts)) confirmed += (!parts.empty() && parts[0] == "subscribe") ? 1 : 0;
      }
      buffers_[c].erase(0, pos);
    }
    std::vector<std::string> topics;
    for (uint32_t i = 0; i < kAddresses; ++i) topics.push_back(Bulk(AddressTopic(i)));
    prefix_ = topics;
    return true;
  }

  void Close() override {
    for (int fd : subscribers_) bench::CloseQuietly(fd);
    subscribers_.clear();
    bench::CloseQuietly(writer_);
    writer_ = -1;
    broker_.Stop();
  }

  bool SendBatch(int64_t stampNanos) override {
    batch_.clear();
    for (uint32_t i = 0; i < kAddresses; ++i) {
      uint8_t payload[kPayloadBytes];
      bench::PutStamp(payload, stampNanos, i);
      batch_ += "*3\r\n$7\r\nPUBLISH\r\n";
      batch_ += prefix_[i];
      batch_ += "$9\r\n";
      batch_.append(reinterpret_cast<const char*>(payload), kPayloadBytes);
      batch_ += "\r\n";
    }
    return bench::SendAll(writer_, batch_.data(), batch_.size());
  }

  int SubscriberSocket(uint32_t client) const override { return subscribers_[client]; }
  int WriterSocket() const override { return writer_; }

  bool ReadSubscriber(uint32_t client, bench::FanoutTally& tally) override {
    std::string& buffer = buffers_[client];
    if (!bench::ReadSome(subscribers_[client], buffer)) return false;
    const int64_t now = bench::NowNanos();
    size_t pos = 0;
    while (ParseResp(buffer, pos, parts_)) {
      if (parts_.size() == 3 && parts_[0] == "message" && parts_[2].size() == kPayloadBytes) {
        tally.Deliver(client, reinterpret_cast<const uint8_t*>(parts_[2].data()), now);
      }
    }
    buffer.erase(0, pos);
    return true;
  }

 private:
  static std::string Bulk(const std::string& text) {
    std::string out(1, '$');
    out += std::to_string(text.size());
    out += "\r\n";
    out += text;
    out += "\r\n";
    return out;
  }

  ChildProcess broker_;
  int writer_ = -1;
  std::vector<int> subscribers_;
  std::vector<std::string> buffers_;
  std::vector<std::string> prefix_;
  std::vector<std::string> parts_;
  std::string batch_;
};

// ---------------------------------------------------------------------------------------
// Mosquitto: topics Input/Level/<i>, every client subscribes once to "Input/Level/+", QoS 0.

void PutRemainingLength(std::string& out, size_t length) {
  do {
    uint8_t byte = length % 128;
    length /= 128;
    if (length > 0) byte |= 0x80;
    out.push_back(static_cast<char>(byte));
  } while (length > 0);
}

void PutMqttString(std::string& out, const std::string& text) {
  out.push_back(static_cast<char>(text.size() >> 8));
  out.push_back(static_cast<char>(text.size() & 0xFF));
  out += text;
}

std::string MqttPacket(uint8_t header, const std::string& body) {
  std::string out(1, static_cast<char>(header));
  PutRemainingLength(out, body.size());
  return out + body;
}

/// Splits off one MQTT packet: its first byte and body; false while incomplete.
bool ParseMqtt(const std::string& buffer, size_t& pos, uint8_t& header, size_t& bodyStart, size_t& bodyLength) {
  if (buffer.size() < pos + 2) return false;
  header = static_cast<uint8_t>(buffer[pos]);
  size_t length = 0;
  size_t cursor = pos + 1;
  for (uint32_t shift = 0;; shift += 7) {
    if (cursor >= buffer.size() || shift > 21) return false;
    const uint8_t byte = static_cast<uint8_t>(buffer[cursor++]);
    length |= size_t(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) break;
  }
  if (buffer.size() < cursor + length) return false;
  bodyStart = cursor;
  bodyLength = length;
  pos = cursor + length;
  return true;
}

class MosquittoTransport final : public FanoutTransport {
 public:
  const char* Name() const override { return "mosquitto"; }

  bool Open(uint32_t clients, std::string& error) override {
    const uint16_t port = bench::PickFreePort();
    if (!config_.Write("listener " + std::to_string(port) +
                       " 127.0.0.1\nset_tcp_nodelay true\nallow_anonymous true\npersistence false\n"
                       "max_queued_messages 0\n"
                       "log_dest none\n")) {
      error = "cannot write the broker configuration";
      return false;
    }
    if (!broker_.Start({"/usr/sbin/mosquitto", "-c", config_.Path()})) {
      error = "mosquitto did not start";
      return false;
    }
    writer_ = Connect(port, "writer", error);
    if (writer_ < 0) return false;
    std::string subscribeBody("\x00\x01", 2);
    PutMqttString(subscribeBody, "Input/Level/+");
    subscribeBody.push_back('\0');
    const std::string subscribe = MqttPacket(0x82, subscribeBody);
    for (uint32_t c = 0; c < clients; ++c) {
      const int fd = Connect(port, "client" + std::to_string(c), error);
      if (fd < 0) return false;
      subscribers_.push_back(fd);
      buffers_.emplace_back();
      if (!bench::SendAll(fd, subscribe.data(), subscribe.size()) || !AwaitPacket(fd, buffers_.back(), 0x90)) {
        error = "subscription not acknowledged";
        return false;
      }
    }
    for (uint32_t i = 0; i < kAddresses; ++i) {
      std::string head;
      PutMqttString(head, AddressTopic(i));
      heads_.push_back(head);
    }
    return true;
  }

  void Close() override {
    for (int fd : subscribers_) bench::CloseQuietly(fd);
    subscribers_.clear();
    bench::CloseQuietly(writer_);
    writer_ = -1;
    broker_.Stop();
  }

  bool SendBatch(int64_t stampNanos) override {
    batch_.clear();
    for (uint32_t i = 0; i < kAddresses; ++i) {
      uint8_t payload[kPayloadBytes];
      bench::PutStamp(payload, stampNanos, i);
      batch_.push_back(0x30);
      PutRemainingLength(batch_, heads_[i].size() + kPayloadBytes);
      batch_ += heads_[i];
      batch_.append(reinterpret_cast<const char*>(payload), kPayloadBytes);
    }
    return bench::SendAll(writer_, batch_.data(), batch_.size());
  }

  int SubscriberSocket(uint32_t client) const override { return subscribers_[client]; }
  int WriterSocket() const override { return writer_; }

  bool ReadSubscriber(uint32_t client, bench::FanoutTally& tally) override {
    std::string& buffer = buffers_[client];
    if (!bench::ReadSome(subscribers_[client], buffer)) return false;
    const int64_t now = bench::NowNanos();
    size_t pos = 0;
    uint8_t header;
    size_t start;
    size_t length;
    while (ParseMqtt(buffer, pos, header, start, length)) {
      if ((header >> 4) != 3 || length < 2) continue;
      const size_t topicLength = (size_t(uint8_t(buffer[start])) << 8) | uint8_t(buffer[start + 1]);
      const size_t payloadStart = start + 2 + topicLength + ((header & 0x06) != 0 ? 2 : 0);
      if (payloadStart + kPayloadBytes != start + length) continue;
      tally.Deliver(client, reinterpret_cast<const uint8_t*>(buffer.data() + payloadStart), now);
    }
    buffer.erase(0, pos);
    return true;
  }

 private:
  /// A connected, acknowledged client (clean session, no keep-alive), or -1.
  static int Connect(uint16_t port, const std::string& clientId, std::string& error) {
    const int fd = bench::ConnectWithRetry(port);
    if (fd < 0) {
      error = "mosquitto does not accept connections";
      return -1;
    }
    std::string body;
    PutMqttString(body, "MQTT");
    body += std::string("\x04\x02\x00\x00", 4);  // level 4, clean session, keep-alive 0
    PutMqttString(body, clientId);
    const std::string connect = MqttPacket(0x10, body);
    std::string buffer;
    if (!bench::SendAll(fd, connect.data(), connect.size()) || !AwaitPacket(fd, buffer, 0x20)) {
      error = "connection not acknowledged";
      bench::CloseQuietly(fd);
      return -1;
    }
    return fd;
  }

  /// Reads until a packet of type `header` arrives with return code 0.
  static bool AwaitPacket(int fd, std::string& buffer, uint8_t wanted) {
    while (true) {
      size_t pos = 0;
      uint8_t header;
      size_t start;
      size_t length;
      while (ParseMqtt(buffer, pos, header, start, length)) {
        if (header == wanted) {
          const bool ok = length > 0 && buffer[start + length - 1] == 0;
          buffer.erase(0, pos);
          return ok;
        }
      }
      if (!bench::ReadSome(fd, buffer)) return false;
    }
  }

  TempFile config_;
  ChildProcess broker_;
  int writer_ = -1;
  std::vector<int> subscribers_;
  std::vector<std::string> buffers_;
  std::vector<std::string> heads_;
  std::string batch_;
};

// ---------------------------------------------------------------------------------------
// The mixer server: the host daemon's mixer and client sessions; the writer sets with "ovt4",
// every client subscribes with "ovt1" to the same 1,000 addresses and reads "ovr1".

/// Ends the server loop when a byte arrives on its socket (the benchmark's stop button).
class StopSession : public AbstractReflectSession {
 public:
  const char* TypeName() const override { return "StopSession"; }
  AbstractMessageIOGateway* CreateDefaultGateway() override { return new StopGateway; }
  void MessageReceivedFromGateway(const MessageRef&, void*) override {
    if (GetOwner() != nullptr) GetOwner()->EndServer();
  }

 private:
  class StopGateway : public AbstractMessageIOGateway {
   public:
    bool HasPendingOutput() const override { return false; }
    int32_t WriteQueuedMessages(uint32_t) override { return 0; }
    int32_t ReadIncomingMessages(AbstractGatewayMessageReceiver& receiver, uint32_t) override {
      uint8_t bytes[16];
      const int32_t got = GetDataIO() ? GetDataIO()->Read(bytes, sizeof(bytes)) : -1;
      if (got > 0) receiver.DeliverMessage(MessageRef());
      return got;
    }
  };
};

/// Frames a Message as the stream gateways do: body size, "Enc0", flattened body.
std::string Frame(const Message& msg) {
  const uint32_t size = msg.FlattenedSize();
  std::string out(8 + size_t(size), '\0');
  const uint32_t header[2] = {size, MessageIOGateway::kEncodingPlain};
  std::memcpy(out.data(), header, sizeof(header));  // little-endian host
  msg.Flatten(reinterpret_cast<uint8_t*>(out.data() + 8));
  return out;
}

/// Splits off one framed Message; false while incomplete or when the body does not parse.
bool TakeFrame(std::string& buffer, size_t& pos, MessageRef& out) {
  if (buffer.size() < pos + 8) return false;
  uint32_t header[2];
  std::memcpy(header, buffer.data() + pos, sizeof(header));
  if (buffer.size() < pos + 8 + header[0]) return false;
  out = ObtainMessageFromPool();
  if (!out || out->Unflatten(reinterpret_cast<const uint8_t*>(buffer.data() + pos + 8), header[0]) != 0) return false;
  pos += 8 + size_t(header[0]);
  return true;
}

class MixerTransport final : public FanoutTransport {
 public:
  MixerTransport()
      : server_(String(), String("fanout-bench"), -1, 0, 0, 0, 0, 0, nullptr, 0.0f, 0.0f, -1),
        factory_(new MixerClientSessionFactory(false, 1)) {}
  const char* Name() const override { return "mixer"; }

  bool Open(uint32_t clients, std::string& error) override {
    server_.SetDoLogging(false);
    server_.SetMixerSessionMaker(MakeHostMixerSession);
    int32_t a = -1;
    int32_t b = -1;
    if (server_.InstallAcceptFactory(0, factory_) != 0 || CreateConnectedSocketPair(&a, &b) != 0) {
      error = "server set-up failed";
      return false;
    }
    stopSocket_ = b;
    if (server_.AddSessionWithSocket(AbstractReflectSessionRef(new StopSession), a) != 0) {
      error = "server set-up failed";
      return false;
    }
    const uint16_t port = factory_->GetPort();
    loop_ = std::thread([this] { (void)server_.RunEventLoop(); });

    for (uint32_t i = 0; i < kAddresses; ++i) {
      if (addresses_.GetAddresses().AppendItem(ControlPointAddress(component::kInput, component::kLevel, int16_t(i))) != 0 ||
          values_.GetValues().AppendItem(ControlPointValue(int64_t(0))) != 0) {
        error = "out of memory";
        return false;
      }
    }
    writer_ = bench::ConnectWithRetry(port);
    const MessageRef subscribe = CreateAddressValueMessage(kMixerSubscribeCode, &addresses_, nullptr);
    const MessageRef ping = ObtainMessageFromPool(MakeTypeCode("!Pc9"));
    if (writer_ < 0 || !subscribe || !ping) {
      error = "writer connect failed";
      return false;
    }
    const std::string request = Frame(*subscribe) + Frame(*ping);
    for (uint32_t c = 0; c < clients; ++c) {
      const int fd = bench::ConnectWithRetry(port);
      if (fd < 0 || !bench::SendAll(fd, request.data(), request.size())) {
        error = "subscriber connect failed";
        return false;
      }
      subscribers_.push_back(fd);
      buffers_.emplace_back();
      positions_.push_back(0);
    }
    // The ping's answer follows the subscription's execution.
    for (uint32_t c = 0; c < clients; ++c) {
      bool answered = false;
      while (!answered) {
        if (!bench::ReadSome(subscribers_[c], buffers_[c])) {
          error = "subscription not answered";
          return false;
        }
        MessageRef msg;
        while (TakeFrame(buffers_[c], positions_[c], msg)) answered |= msg->what == MakeTypeCode("!Pr5");
      }
    }
    return true;
  }

  void Close() override {
    for (int fd : subscribers_) bench::CloseQuietly(fd);
    subscribers_.clear();
    bench::CloseQuietly(writer_);
    writer_ = -1;
    if (loop_.joinable()) {
      const uint8_t stop = 'S';
      (void)bench::SendAll(stopSocket_, &stop, 1);
      loop_.join();
    }
    server_.Cleanup();
    bench::CloseQuietly(stopSocket_);
    stopSocket_ = -1;
  }

  bool SendBatch(int64_t stampNanos) override {
    Queue<ControlPointValue>& values = values_.GetValues();
    for (uint32_t i = 0; i < kAddresses; ++i) values[i].SetInt64(int64_t(bench::MakeStamp(stampNanos, i)));
    const MessageRef set = CreateAddressValueMessage(kMixerSetValuesCode, &addresses_, &values_);
    if (!set) return false;
    const std::string frame = Frame(*set);
    return bench::SendAll(writer_, frame.data(), frame.size());
  }

  int SubscriberSocket(uint32_t client) const override { return subscribers_[client]; }
  int WriterSocket() const override { return writer_; }

  bool ReadSubscriber(uint32_t client, bench::FanoutTally& tally) override {
    std::string& buffer = buffers_[client];
    size_t& pos = positions_[client];
    if (!bench::ReadSome(subscribers_[client], buffer)) return false;
    const int64_t now = bench::NowNanos();
    MessageRef msg;
    while (TakeFrame(buffer, pos, msg)) {
      if (msg->what != kMixerValueUpdatesCode) continue;
      // As a client does: restore both sets and walk them in step.
      const ControlPointAddressSetRef addresses = GetArchivedAddressSet(*msg, 0, nullptr);
      const ControlPointValueSetRef values = GetArchivedValueSet(*msg, 0, nullptr);
      AddressIteratorRef addressIt;
      ValueIteratorRef valueIt;
      if (!addresses || !values || addresses->GetIterator(addressIt) != 0 || values->GetIterator(valueIt) != 0) {
        return false;
      }
      const ControlPointValue* value;
      while (addressIt->GetNextAddress() != nullptr && (value = valueIt->GetNextValue()) != nullptr) {
        if (value->GetType() == kValueTypeInt64) tally.DeliverStamp(client, uint64_t(value->GetInt64()), now);
      }
    }
    if (pos > 0) {
      buffer.erase(0, pos);
      pos = 0;
    }
    return true;
  }

 private:
  MixerServer server_;
  Ref<MixerClientSessionFactory> factory_;
  std::thread loop_;
  int32_t stopSocket_ = -1;
  ListAddressSet addresses_;
  ListValueSet values_;
  int writer_ = -1;
  std::vector<int> subscribers_;
  std::vector<std::string> buffers_;
  std::vector<size_t> positions_;
};

void BM_MixerServer_Fanout(benchmark::State& state) {
  MixerTransport transport;
  bench::RunFanout(state, transport, static_cast<uint32_t>(state.range(0)), nullptr);
}

void BM_Redis_PubSubFanout(benchmark::State& state) {
  RedisTransport transport;
  bench::RunFanout(state, transport, static_cast<uint32_t>(state.range(0)), "/usr/bin/redis-server");
}
void BM_Mosquitto_WildcardFanout(benchmark::State& state) {
  MosquittoTransport transport;
  bench::RunFanout(state, transport, static_cast<uint32_t>(state.range(0)), "/usr/sbin/mosquitto");
}

BENCHMARK(BM_MixerServer_Fanout)->Arg(1)->Arg(10)->Arg(50)->Iterations(200)->UseRealTime();
BENCHMARK(BM_Redis_PubSubFanout)->Arg(1)->Arg(10)->Arg(50)->Iterations(200)->UseRealTime();
// Mosquitto takes about a second per batch at 50 clients here: fewer batches.
BENCHMARK(BM_Mosquitto_WildcardFanout)->Arg(1)->Arg(10)->Arg(50)->Iterations(50)->UseRealTime();

}  // namespace
}  // namespace msgkit
