// FirmwareUploadBench.cpp — a 15 MiB firmware image and a 60 MiB zip of four images sent by the configuration
// window through the mixer daemon and the frame link hub to the frame's side, beside socat sending the same bytes.
#include "BenchProcessSupport.h"
#include "GuiBenchSupport.h"
#include "msgkit/util/TypeCodes.h"
#include "qtsupport/OrvApplication.h"
#include "qtsupport/OrvMessageTransceiverThread.h"
#include "qtsupport/WindowTypes.h"
#include "support/ScopedTemporaryFolder.h"
#include "windows/config/FirmwareArchive.h"
#include "windows/config/ZebConfigWindow.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace msgkit;
using bench_process::NowNanos;

// Every image frame: 1F 7E 11 7F 30, data, checksum; 256 bytes framed, so an image of
// exactly the image limit is 61440 frames.
constexpr size_t kFrameBytes = 256;
constexpr size_t kImageBytes = kMaxFirmwareImageBytes;
constexpr size_t kFramesPerImage = kImageBytes / kFrameBytes;
constexpr int kZipImages = 4;
constexpr int64_t kDeadlineNanos = 120'000'000'000;

std::vector<uint8_t> ImageBytes(uint8_t seed) {
  std::vector<uint8_t> image;
  image.reserve(kImageBytes);
  for (size_t f = 0; f < kFramesPerImage; ++f) {
    std::vector<uint8_t> payload{0x1F, 0x7E, 0x11, 0x7F, 0x30};
    while (payload.size() < kFrameBytes - 3) payload.push_back(uint8_t((f + payload.size() + seed) & 0x7F));
    const std::vector<uint8_t> framed = bench_process::FrameSysex(payload);
    image.insert(image.end(), framed.begin(), framed.end());
  }
  return image;
}

/// Reads every connection accepted on its port and counts the image frames in it (F0 1F 7E 11 7F ... F7);
/// one reader thread.
class FrameSink {
 public:
  FrameSink() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    (void)setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(listener_, 8) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Run(); });
  }
  ~FrameSink() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) close(listener_);
  }
  [[nodiscard]] uint16_t Port() const { return port_; }
  [[nodiscard]] int64_t Frames() const { return frames_.load(); }

 private:
  struct Parser {
    uint8_t header[5] = {};
    size_t at = 0;  // bytes of the current frame so far; 0 outside one
  };
  void Feed(Parser& p, const uint8_t* bytes, size_t n) {
    static constexpr uint8_t kHeader[5] = {0xF0, 0x1F, 0x7E, 0x11, 0x7F};
    for (size_t i = 0; i < n; ++i) {
      const uint8_t b = bytes[i];
      if (b == 0xF0) p.at = 0;
      if (p.at < 5) p.header[p.at] = b;
      ++p.at;
      if (b == 0xF7) {
        if (p.at > 5 && std::equal(kHeader, kHeader + 5, p.header)) frames_.fetch_add(1);
        p.at = 0;
      }
    }
  }
  void Run() {
    std::vector<pollfd> fds{{listener_, POLLIN, 0}};
    std::vector<Parser> parsers(1);
    std::vector<uint8_t> buffer(256 * 1024);
    while (!stop_) {
      if (poll(fds.data(), fds.size(), 50) <= 0) continue;
      if (fds[0].revents & POLLIN) {
        const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
          fds.push_back({fd, POLLIN, 0});
          parsers.emplace_back();
        }
      }
      for (size_t i = 1; i < fds.size(); ++i) {
        if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
        const ssize_t got = read(fds[i].fd, buffer.data(), buffer.size());
        if (got > 0) {
          Feed(parsers[i], buffer.data(), size_t(got));
          continue;
        }
        close(fds[i].fd);
        fds.erase(fds.begin() + long(i));
        parsers.erase(parsers.begin() + long(i));
        --i;
      }
    }
    for (size_t i = 1; i < fds.size(); ++i) close(fds[i].fd);
  }

  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<int64_t> frames_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

/// Peak resident size of this process since the last reset, in KiB (VmHWM); -1 when unreadable.
long PeakResidentKiB() {
  FILE* file = fopen("/proc/self/status", "re");
  if (file == nullptr) return -1;
  char line[256];
  long kib = -1;
  while (fgets(line, sizeof(line), file) != nullptr) {
    if (strncmp(line, "VmHWM:", 6) == 0) kib = strtol(line + 6, nullptr, 10);
  }
  fclose(file);
  return kib;
}

void ResetPeakResident() {
  FILE* file = fopen("/proc/self/clear_refs", "we");
  if (file == nullptr) return;
  (void)fputs("5", file);
  fclose(file);
}

/// The window connected to the real mixer daemon, whose hub's upstream link is the sink; the files to send.
/// The application, made once for the program.
OrvApplication* Application() { return bench_gui::OffscreenApplication("FirmwareUploadBench"); }

/// One run's rig: the files, the hub whose upstream link is the sink, the mixer daemon
/// behind it and the window connected to the mixer daemon. Everything goes at the end of
/// the run, while the program's set-up object still exists.
class UploadRig {
 public:
  explicit UploadRig(bool zip) {
    (void)home_.Create("sonavo-firmwarebench", "HOME");
    OrvApplication* app = Application();
    if (app == nullptr) return;
    pool_ = std::make_unique<OrvMessageTransceiverThreadPool>(app);
    if (!zip) {
      image_ = WriteFile("fw.csf", ImageBytes(0));
    } else if (WriteZip() != 0) {
      Fail("python3 could not write the zip");
      return;
    }
    Start();
  }
  ~UploadRig() {
    if (window_) window_->DisconnectFromServers();
    window_.reset();
  }

 private:
  int WriteZip() {
    std::vector<uint8_t> all;
    std::string zipCommand = "python3 -c \"import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_STORED)\n"
                             "for p in sys.argv[2:]: z.write(p, 'images/' + p.rsplit('/', 1)[1])\nz.close()\" '" +
                             home_.Path() + "/four.zip'";
    for (int i = 0; i < kZipImages; ++i) {
      const std::vector<uint8_t> bytes = ImageBytes(uint8_t(i + 1));
      all.insert(all.end(), bytes.begin(), bytes.end());
      zipCommand += " '" + WriteFile("img" + std::to_string(i) + ".csf", bytes) + "'";
    }
    if (std::system(zipCommand.c_str()) != 0) return -1;
    zip_ = home_.Path() + "/four.zip";
    zipBytes_ = WriteFile("four.bin", all);
    return 0;
  }

  void Start() {
    const uint16_t hubPort = bench_process::FreeLoopbackPort();
    mixerPort_ = bench_process::FreeLoopbackPort();
    const std::string key = "Fw" + std::to_string(getpid() % 10000);
    hub_ = std::make_unique<bench_process::QuietChild>(std::vector<std::string>{
        bench_process::SimframePath(), "zebtcpcomd", "port=" + std::to_string(hubPort),
        "host=127.0.0.1:" + std::to_string(sink_.Port()), "noudp", "shmem=" + key + "h"});
    mixer_ = std::make_unique<bench_process::QuietChild>(std::vector<std::string>{
        bench_process::SimframePath(), "ravozo", "host=127.0.0.1:" + std::to_string(hubPort),
        "port=" + std::to_string(mixerPort_), "disableosc", "shmem=" + key + "m"});
    if (!hub_->Started() || !mixer_->Started()) { Fail("simframe did not start"); return; }
    const int probe = bench_process::ConnectLoopback(mixerPort_);
    if (probe < 0) { Fail("the mixer daemon does not listen"); return; }
    close(probe);
    window_ = std::make_unique<ZebConfigWindow>(Queue<String>(), kAllWindowTypesAllowed);
    window_->SetConnectionMaster(pool_.get());
    // A cue server that only takes the connection: the window connects to both servers.
    window_->SetPortBases(mixerPort_, cueServer_.Port());
    window_->SetHostDaemonPort(1);
    window_->InitializeWindow();
    window_->ConnectTo("127.0.0.1");
    ok_ = Pump([this] { return window_->IsMixerConnected(); });
    if (!ok_) Fail("the window did not connect to the mixer daemon");
  }

 public:
  [[nodiscard]] bool Ok() const { return ok_; }

  template <class Done>
  bool Pump(Done done) {
    const int64_t deadline = NowNanos() + kDeadlineNanos;
    while (!done()) {
      if (NowNanos() > deadline) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
  }

  /// Sends `files` through the window; nanoseconds until the sink heard the last frame, -1 on failure.
  int64_t UploadThroughWindow(const QStringList& files, int64_t frames, long& peakKiB, double& mixerCpuMicros,
                              double& hubCpuMicros) {
    Pump([] { return true; });
    const int64_t before = sink_.Frames();
    const double mixerCpu = bench_process::ProcessCpuMicros(mixer_->Pid());
    const double hubCpu = bench_process::ProcessCpuMicros(hub_->Pid());
    malloc_trim(0);  // what earlier runs freed does not count as this one's
    const long baseKiB = bench_process::ResidentKiB(getpid());
    ResetPeakResident();
    const int64_t start = NowNanos();
    if (window_->UploadFirmware(files) != 0) return -1;
    if (!Pump([&] { return sink_.Frames() - before >= frames; })) return -1;
    const int64_t elapsed = NowNanos() - start;
    peakKiB = PeakResidentKiB() - baseKiB;
    mixerCpuMicros = bench_process::ProcessCpuMicros(mixer_->Pid()) - mixerCpu;
    hubCpuMicros = bench_process::ProcessCpuMicros(hub_->Pid()) - hubCpu;
    return elapsed;
  }

  /// The same bytes sent by socat straight to the sink.
  int64_t UploadThroughSocat(const std::string& file, int64_t frames) {
    const int64_t before = sink_.Frames();
    const int64_t start = NowNanos();
    bench_process::QuietChild socat({"/usr/bin/socat", "-u", "OPEN:" + file, "TCP:127.0.0.1:" + std::to_string(sink_.Port())});
    if (!socat.Started()) return -1;
    const int64_t deadline = start + kDeadlineNanos;
    while (sink_.Frames() - before < frames) {
      if (NowNanos() > deadline) return -1;
      bench_process::SleepNanos(100'000);
    }
    return NowNanos() - start;
  }

  const std::string& Image() const { return image_; }
  const std::string& Zip() const { return zip_; }
  const std::string& ZipBytes() const { return zipBytes_; }

 private:
  void Fail(const char* why) { fprintf(stderr, "FirmwareUploadBench: %s\n", why); }
  std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) const {
    const std::string path = home_.Path() + "/" + name;
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly)) return std::string();
    (void)file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
    return path;
  }

  msgkit_test::ScopedTemporaryFolder home_;
  FrameSink sink_;
  FrameSink cueServer_;
  std::unique_ptr<bench_process::QuietChild> hub_;
  std::unique_ptr<bench_process::QuietChild> mixer_;
  uint16_t mixerPort_ = 0;
  std::unique_ptr<OrvMessageTransceiverThreadPool> pool_;
  std::unique_ptr<ZebConfigWindow> window_;
  std::string image_;
  std::string zip_;
  std::string zipBytes_;
  bool ok_ = false;
};

void RunWindowUpload(benchmark::State& state, bool zip) {
  UploadRig rig(zip);
  if (!rig.Ok()) {
    state.SkipWithError("the mixer daemon, hub or window did not start");
    return;
  }
  const QStringList files{QString::fromStdString(zip ? rig.Zip() : rig.Image())};
  const int64_t frames = int64_t(kFramesPerImage) * (zip ? kZipImages : 1);
  long peakKiB = 0;
  double mixerCpu = 0, hubCpu = 0;
  double peakMax = 0, mixerSum = 0, hubSum = 0;
  for (auto _ : state) {
    const int64_t nanos = rig.UploadThroughWindow(files, frames, peakKiB, mixerCpu, hubCpu);
    if (nanos < 0) {
      state.SkipWithError("the frames did not all arrive");
      return;
    }
    state.SetIterationTime(double(nanos) / 1e9);
    peakMax = std::max(peakMax, double(peakKiB) / 1024.0);
    mixerSum += mixerCpu / 1000.0;
    hubSum += hubCpu / 1000.0;
  }
  const double n = double(state.iterations());
  state.counters["peak_rss_MiB"] = peakMax;  // above the idle process, the highest of the iterations
  state.counters["largest_image_MiB"] = double(kImageBytes) / (1024.0 * 1024.0);
  state.counters["ravozo_cpu_ms"] = mixerSum / n;
  state.counters["hub_cpu_ms"] = hubSum / n;
  state.SetBytesProcessed(int64_t(state.iterations()) * frames * int64_t(kFrameBytes));
}

void RunSocatUpload(benchmark::State& state, bool zip) {
  UploadRig rig(zip);
  if (!rig.Ok()) {
    state.SkipWithError("the rig did not start");
    return;
  }
  const std::string& file = zip ? rig.ZipBytes() : rig.Image();
  const int64_t frames = int64_t(kFramesPerImage) * (zip ? kZipImages : 1);
  for (auto _ : state) {
    const int64_t nanos = rig.UploadThroughSocat(file, frames);
    if (nanos < 0) {
      state.SkipWithError("socat's bytes did not all arrive");
      return;
    }
    state.SetIterationTime(double(nanos) / 1e9);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * frames * int64_t(kFrameBytes));
}

void BM_FirmwareUpload_Image15MiB(benchmark::State& state) { RunWindowUpload(state, false); }
void BM_FirmwareUpload_Zip60MiB(benchmark::State& state) { RunWindowUpload(state, true); }
void BM_FirmwareUpload_SocatImage15MiB(benchmark::State& state) { RunSocatUpload(state, false); }
void BM_FirmwareUpload_SocatZipBytes60MiB(benchmark::State& state) { RunSocatUpload(state, true); }

BENCHMARK(BM_FirmwareUpload_Image15MiB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);
BENCHMARK(BM_FirmwareUpload_SocatImage15MiB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);
BENCHMARK(BM_FirmwareUpload_Zip60MiB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(3);
BENCHMARK(BM_FirmwareUpload_SocatZipBytes60MiB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(3);

}  // namespace
