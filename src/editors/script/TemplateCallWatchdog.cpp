// TemplateCallWatchdog.cpp — stops a template call that runs past its time limit.
#include "editors/script/TemplateCallWatchdog.h"

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "msgkit/system/TimeUtility.h"

#include <chrono>

namespace msgkit {

namespace {

// A call that catches the stop is stopped again this often.
constexpr uint64_t kRestopMicros = 100'000;

}  // namespace

void TemplateCallWatchdog::Start() {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (thread_.joinable()) return;
  stopping_ = false;
  armed_ = false;
  if (stopException_ == nullptr) {
    stopException_ = PyErr_NewException("sveditor.TemplateTimeLimit", PyExc_BaseException, nullptr);
    if (stopException_ == nullptr) PyErr_Clear();  // stopped with TimeoutError then
  }
  thread_ = std::thread([this] { Run(); });
}

void TemplateCallWatchdog::Stop() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!thread_.joinable()) return;
    stopping_ = true;
  }
  wake_.notify_all();
  // The helper may be waiting for the interpreter's lock, which this thread holds.
  if (Py_IsInitialized() && PyGILState_Check()) {
    Py_BEGIN_ALLOW_THREADS
    thread_.join();
    Py_END_ALLOW_THREADS
  } else {
    thread_.join();
  }
  if (stopException_ != nullptr && Py_IsInitialized()) Py_DECREF(static_cast<PyObject*>(stopException_));
  stopException_ = nullptr;
}

void TemplateCallWatchdog::Arm(uint64_t limitMicros) {
  bool wake = false;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    armed_ = true;
    fired_ = false;
    ++generation_;
    deadlineMicros_ = CurrentRunTimeMicros() + limitMicros;
    engineThread_ = PyThread_get_thread_ident();
    // A helper already waiting until an earlier deadline reads the new one when it wakes:
    // waking it for every call would cost each call a thread switch.
    wake = deadlineMicros_ < sleepUntilMicros_;
  }
  if (wake) wake_.notify_all();
}

bool TemplateCallWatchdog::Disarm() {
  bool fired = false;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    armed_ = false;
    fired = fired_;
    fired_ = false;
  }
  // A stop set just as the call returned must not hit the next one.
  if (fired) (void)PyThreadState_SetAsyncExc(PyThread_get_thread_ident(), nullptr);
  return fired;
}

void TemplateCallWatchdog::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    if (!armed_) {
      sleepUntilMicros_ = UINT64_MAX;
      wake_.wait(lock);
      sleepUntilMicros_ = 0;
      continue;
    }
    const uint64_t now = CurrentRunTimeMicros();
    if (now < deadlineMicros_) {
      sleepUntilMicros_ = deadlineMicros_;
      wake_.wait_for(lock, std::chrono::microseconds(deadlineMicros_ - now));
      sleepUntilMicros_ = 0;
      continue;
    }
    const uint64_t generation = generation_;
    lock.unlock();
    // Only with the interpreter's lock can the call be reached; the engine's thread lets
    // it go between bytecodes while Python runs.
    const PyGILState_STATE state = PyGILState_Ensure();
    lock.lock();
    const bool stillRunning = armed_ && generation_ == generation && !stopping_;
    if (stillRunning) {
      PyObject* stop = stopException_ != nullptr ? static_cast<PyObject*>(stopException_) : PyExc_TimeoutError;
      (void)PyThreadState_SetAsyncExc(engineThread_, stop);
      fired_ = true;
      deadlineMicros_ = CurrentRunTimeMicros() + kRestopMicros;
    }
    lock.unlock();
    PyGILState_Release(state);
    lock.lock();
  }
}

}  // namespace msgkit
