// MixerFanoutBench.cpp — value fan-out of a mixer server beside Redis pub/sub and a Mosquitto broker.
//
// One writer sets 1,000 addresses per batch; N loopback clients each watch all 1,000. A batch
// is done when every client has seen the batch's value of every address; the next batch
// starts then, so exactly one batch is in flight. Every value carries its batch's send time
// and its address index in 8 bytes (as the mixer's int64 value, 9 bytes on the wire with
// its kind byte; the brokers get the same 9 bytes as payload), so each delivery yields one
// latency sample. The brokers are spoken to over plain sockets (RESP and MQTT 3.1.1) and run
// with their defaults; each setting the benchmark must change is printed with its reason.
// The server (the mixer's loop thread, or the broker process with all its threads) runs
// pinned to one core, the measuring thread that reads every client to another; each
// repetition starts a fresh server and runs the same warm-up batches first.
//
// Two granularities, the same on every side: "PerValue" sends 1,000 messages of one value
// (1,000 PUBLISH, 1,000 single-value "ovt4"); "PerBatch" sends one message holding the
// 1,000 values (one PUBLISH of a 9,000-byte payload, one "ovt4" of 1,000 values). The
// mixer keeps its conflation either way: a client gets the newest value per address, as
// few "ovr1" replies as its connection lets through.
#include "MixerFanoutBenchSupport.h"

#include "automation/NetworkControlPointValueUpdateGateway.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ControlPointSetUtilities.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/ListValueSet.h"
#include "controlpoints/SingleAddressSet.h"
#include "controlpoints/SingleValueSet.h"
#include "msgkit/iogateway/MessageIOGateway.h"
#include "msgkit/message/Message.h"
#include "msgkit/reflector/AbstractReflectSession.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "ravozo/HostMixerSession.h"
#include "ravozo/MixerClientSession.h"
#include "ravozo/MixerServer.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/syscall.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace msgkit {
namespace {

using bench::ChildProcess;
using bench::FanoutTransport;
using bench::Granularity;
using bench::PrintSettingReason;

std::string BatchTopic() { return "Input/Level/batch"; }

/// Reports every stamp of a payload of `count` 9-byte values.
void DeliverPayload(bench::FanoutTally& tally, uint32_t client, const uint8_t* payload, size_t bytes, int64_t now) {
  for (size_t at = 0; at + FanoutTransport::kPayloadBytes <= bytes; at += FanoutTransport::kPayloadBytes) {
    tally.Deliver(client, payload + at, now);
  }
}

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

  bool Open(uint32_t clients, Granularity granularity, int serverCpu, std::string& error) override {
    granularity_ = granularity;
    const uint16_t port = bench::PickFreePort();
    const std::string portText = std::to_string(port);
    PrintSettingReason("redis-server", "--port N --bind 127.0.0.1", "a free loopback port, so runs never collide");
    PrintSettingReason("redis-server", "--save \"\"",
                       "no dump.rdb written into the working folder at exit; pub/sub stores no keys, so no "
                       "snapshot would run during the measurement either");
    const bench::ScopedCpuPin pin(serverCpu);  // the broker and its threads inherit it
    if (!broker_.Start({"/usr/bin/redis-server", "--port", portText, "--bind", "127.0.0.1", "--save", ""})) {
      error = "redis-server did not start";
      return false;
    }
    writer_ = bench::ConnectWithRetry(port);
    if (writer_ < 0) {
      error = "redis-server does not accept connections";
      return false;
    }
    const uint32_t channels = granularity == Granularity::kBatchPerMessage ? 1 : kAddresses;
    std::string subscribe = "*" + std::to_string(channels + 1) + "\r\n$9\r\nSUBSCRIBE\r\n";
    if (channels == 1) {
      subscribe += Bulk(BatchTopic());
    } else {
      for (uint32_t i = 0; i < kAddresses; ++i) subscribe += Bulk(AddressTopic(i));
    }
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
      while (confirmed < channels) {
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
    if (granularity_ == Granularity::kBatchPerMessage) {
      batch_ += "*3\r\n$7\r\nPUBLISH\r\n";
      batch_ += Bulk(BatchTopic());
      batch_ += "$" + std::to_string(kAddresses * kPayloadBytes) + "\r\n";
      for (uint32_t i = 0; i < kAddresses; ++i) {
        uint8_t payload[kPayloadBytes];
        bench::PutStamp(payload, stampNanos, i);
        batch_.append(reinterpret_cast<const char*>(payload), kPayloadBytes);
      }
      batch_ += "\r\n";
      return bench::SendAll(writer_, batch_.data(), batch_.size());
    }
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
  uint64_t ServerCpuNanos() const override { return broker_.Pid() > 0 ? bench::ThreadCpuNanos(broker_.Pid(), 0) : 0; }

  int SubscriberSocket(uint32_t client) const override { return subscribers_[client]; }
  int WriterSocket() const override { return writer_; }

  bool ReadSubscriber(uint32_t client, bench::FanoutTally& tally) override {
    std::string& buffer = buffers_[client];
    if (!bench::ReadSome(subscribers_[client], buffer)) return false;
    const int64_t now = bench::NowNanos();
    size_t pos = 0;
    while (ParseResp(buffer, pos, parts_)) {
      if (parts_.size() == 3 && parts_[0] == "message" && parts_[2].size() % kPayloadBytes == 0) {
        DeliverPayload(tally, client, reinterpret_cast<const uint8_t*>(parts_[2].data()), parts_[2].size(), now);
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
  Granularity granularity_ = Granularity::kValuePerMessage;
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

  bool Open(uint32_t clients, Granularity granularity, int serverCpu, std::string& error) override {
    granularity_ = granularity;
    const uint16_t port = bench::PickFreePort();
    PrintSettingReason("mosquitto", "listener N 127.0.0.1", "a free loopback port, so runs never collide");
    PrintSettingReason("mosquitto", "allow_anonymous true",
                       "a listener line turns anonymous clients off, and the benchmark's clients carry no "
                       "credentials");
    if (!config_.Write("listener " + std::to_string(port) + " 127.0.0.1\nallow_anonymous true\n")) {
      error = "cannot write the broker configuration";
      return false;
    }
    const bench::ScopedCpuPin pin(serverCpu);  // the broker inherits it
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
    if (granularity_ == Granularity::kBatchPerMessage) {
      std::string head;
      PutMqttString(head, BatchTopic());
      batch_.push_back(0x30);
      PutRemainingLength(batch_, head.size() + kAddresses * kPayloadBytes);
      batch_ += head;
      for (uint32_t i = 0; i < kAddresses; ++i) {
        uint8_t payload[kPayloadBytes];
        bench::PutStamp(payload, stampNanos, i);
        batch_.append(reinterpret_cast<const char*>(payload), kPayloadBytes);
      }
      return bench::SendAll(writer_, batch_.data(), batch_.size());
    }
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
  uint64_t ServerCpuNanos() const override { return broker_.Pid() > 0 ? bench::ThreadCpuNanos(broker_.Pid(), 0) : 0; }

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
      if (payloadStart > start + length || (start + length - payloadStart) % kPayloadBytes != 0) continue;
      DeliverPayload(tally, client, reinterpret_cast<const uint8_t*>(buffer.data() + payloadStart),
                     start + length - payloadStart, now);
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
  Granularity granularity_ = Granularity::kValuePerMessage;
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

  bool Open(uint32_t clients, Granularity granularity, int serverCpu, std::string& error) override {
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
    loop_ = std::thread([this, serverCpu] {
      (void)bench::PinToCpu(0, serverCpu);
      loopThreadId_.store(int(syscall(SYS_gettid)));
      (void)server_.RunEventLoop();
    });

    for (uint32_t i = 0; i < kAddresses; ++i) {
      if (addresses_.GetAddresses().AppendItem(ControlPointAddress(component::kInput, component::kLevel, int16_t(i))) != 0) {
        error = "out of memory";
        return false;
      }
    }
    if (!BuildBatchFrames(granularity)) {
      error = "building the writer's frames failed";
      return false;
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
    for (uint32_t i = 0; i < kAddresses; ++i) {
      const uint64_t stamp = bench::MakeStamp(stampNanos, i);
      std::memcpy(batchFrames_.data() + stampOffsets_[i], &stamp, sizeof(stamp));  // little-endian host
    }
    return bench::SendAll(writer_, batchFrames_.data(), batchFrames_.size());
  }
  uint64_t ServerCpuNanos() const override {
    const int tid = loopThreadId_.load();
    return tid > 0 ? bench::ThreadCpuNanos(int(getpid()), tid) : 0;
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
      // The stamps name their addresses, so a client reads only the reply's value list,
      // as a broker's client reads only its payload: after the list's two header words and
      // its count, every value is the 9-byte int64 form the brokers carry.
      MessageRef archive;
      const void* data = nullptr;
      uint32_t size = 0;
      constexpr uint32_t kListHeadBytes = 12;
      if (msg->ReadMessage(kValueSetField, 0, archive) != 0 || !archive ||
          archive->LocateItemData(kValueSetArchiveField, kAnyTypeCode, data, &size) != 0 || size < kListHeadBytes) {
        return false;
      }
      const auto* bytes = static_cast<const uint8_t*>(data);
      uint32_t count = 0;
      std::memcpy(&count, bytes + 8, sizeof(count));  // little-endian host
      if (uint64_t(count) * FanoutTransport::kPayloadBytes == size - kListHeadBytes) {
        DeliverPayload(tally, client, bytes + kListHeadBytes, size - kListHeadBytes, now);
        continue;
      }
      // Other values (the unset points' answers to the subscription, which may follow
      // its confirmation): restored as a value list, counted by its own size, since
      // its iterator keeps giving the last value.
      const ControlPointValueSetRef values = GetArchivedValueSet(*msg, 0, nullptr);
      ValueIteratorRef valueIt;
      if (!values || values->GetSize(count) != 0 || values->GetIterator(valueIt) != 0) return false;
      for (uint32_t i = 0; i < count; ++i) {
        const ControlPointValue* value = valueIt->GetNextValue();
        if (value == nullptr) break;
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
  /// The frames of one batch, written as a client writes them: 1,000 "ovt4" of one
  /// single-address set each, or one "ovt4" of all 1,000. They are built once with a
  /// placeholder per value; each batch overwrites the placeholders' bytes with its stamps,
  /// so the writer costs the same few copies as the brokers' writers.
  bool BuildBatchFrames(Granularity granularity) {
    const auto placeholder = [](uint32_t i) { return int64_t(0x5EB0C0DE00000000LL | int64_t(i)); };
    batchFrames_.clear();
    if (granularity == Granularity::kBatchPerMessage) {
      ListValueSet values;
      for (uint32_t i = 0; i < kAddresses; ++i) {
        if (values.GetValues().AppendItem(ControlPointValue(placeholder(i))) != 0) return false;
      }
      const MessageRef set = CreateAddressValueMessage(kMixerSetValuesCode, &addresses_, &values);
      if (!set) return false;
      batchFrames_ = Frame(*set);
    } else {
      for (uint32_t i = 0; i < kAddresses; ++i) {
        const SingleAddressSet address(addresses_.GetAddresses()[i]);
        const SingleValueSet value(ControlPointValue(placeholder(i)));
        const MessageRef set = CreateAddressValueMessage(kMixerSetValuesCode, &address, &value);
        if (!set) return false;
        batchFrames_ += Frame(*set);
      }
    }
    stampOffsets_.assign(kAddresses, 0);
    for (uint32_t i = 0; i < kAddresses; ++i) {
      const int64_t wanted = placeholder(i);
      const size_t at = batchFrames_.find(std::string(reinterpret_cast<const char*>(&wanted), sizeof(wanted)));
      if (at == std::string::npos) return false;
      stampOffsets_[i] = at;
    }
    return true;
  }

  MixerServer server_;
  Ref<MixerClientSessionFactory> factory_;
  std::thread loop_;
  std::atomic<int> loopThreadId_{0};
  int32_t stopSocket_ = -1;
  ListAddressSet addresses_;
  std::string batchFrames_;
  std::vector<size_t> stampOffsets_;
  int writer_ = -1;
  std::vector<int> subscribers_;
  std::vector<std::string> buffers_;
  std::vector<size_t> positions_;
};

// state.range(0): clients; state.range(1): 0 one value per message, 1 one batch per message.
Granularity GranularityOf(const benchmark::State& state) {
  return state.range(1) == 0 ? Granularity::kValuePerMessage : Granularity::kBatchPerMessage;
}

void BM_MixerServer_Fanout(benchmark::State& state) {
  MixerTransport transport;
  bench::RunFanout(state, transport, static_cast<uint32_t>(state.range(0)), GranularityOf(state), nullptr);
}
void BM_Redis_PubSubFanout(benchmark::State& state) {
  RedisTransport transport;
  bench::RunFanout(state, transport, static_cast<uint32_t>(state.range(0)), GranularityOf(state),
                   "/usr/bin/redis-server");
}
void BM_Mosquitto_WildcardFanout(benchmark::State& state) {
  MosquittoTransport transport;
  bench::RunFanout(state, transport, static_cast<uint32_t>(state.range(0)), GranularityOf(state),
                   "/usr/sbin/mosquitto");
}

// Each peer beside the others at 1, 10 and 100 clients, per value then per batch, and at
// 500 clients per batch; five repetitions of a fixed number of batches each (read the
// median and its spread), every repetition on a fresh server after the same warm-up.
void FanoutArgs(benchmark::internal::Benchmark* b) {
  b->ArgNames({"clients", "batched"});
  for (int64_t clients : {1, 10, 100}) {
    b->Args({clients, 0});
    b->Args({clients, 1});
  }
  b->Args({500, 1});
}
BENCHMARK(BM_MixerServer_Fanout)->Apply(FanoutArgs)->Iterations(100)->Repetitions(5)->UseRealTime();
BENCHMARK(BM_Redis_PubSubFanout)->Apply(FanoutArgs)->Iterations(100)->Repetitions(5)->UseRealTime();
// Mosquitto takes about a second per single-value batch at 100 clients here: fewer batches.
BENCHMARK(BM_Mosquitto_WildcardFanout)->Apply(FanoutArgs)->Iterations(20)->Repetitions(5)->UseRealTime();

}  // namespace
}  // namespace msgkit
