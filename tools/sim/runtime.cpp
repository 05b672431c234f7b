#include "tools/sim/runtime.hpp"

#include <algorithm>
#include <ostream>

#include "host/korvan_host.hpp"

namespace korvan::sim {
namespace {

// Reading the wall clock costs more than a block call; look at it once every so many steps of
// the scheduler.
constexpr unsigned kStepsPerClockCheck = 4096;
// A bound on simulated time in microseconds that fits the clock with room to spare.
constexpr double kLongestRun = 1e18;
// Quiet for the first second, then a line per second.
constexpr double kReportInterval = 1.0;

}  // namespace

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

Progress::Progress(std::ostream& out) : out_(out), start_(Clock::now()), lastReport_(start_) {}

void Progress::Begin(std::string phase, double total) {
  phase_ = std::move(phase);
  total_ = total;
}

void Progress::Update(double simulated) {
  const Clock::time_point now = Clock::now();
  if (std::chrono::duration<double>(now - lastReport_).count() < kReportInterval) {
    return;
  }
  lastReport_ = now;
  out_ << "  ... " << phase_ << ": " << static_cast<long long>(simulated) << " s";
  if (total_ > 0.0) {
    out_ << " of " << static_cast<long long>(total_) << " s";
  }
  out_ << " simulated (" << static_cast<long long>(SecondsSince(start_)) << " s wall time)"
       << std::endl;
}

void Runtime::AddTask(std::string name, UDINT cycleMicroseconds, std::function<void()> body) {
  tasks_.push_back(Task{std::move(name), cycleMicroseconds, std::move(body), now_});
}

void Runtime::Run(double endSeconds) {
  const auto start = std::chrono::steady_clock::now();
  // Callers bound their durations far below this; the clamp keeps the conversion defined.
  const double endMicroseconds = std::clamp(endSeconds * 1e6, 0.0, kLongestRun);
  const auto end = static_cast<std::uint64_t>(endMicroseconds);
  unsigned sinceClockCheck = 0;
  stopped_ = false;
  while (!stopped_ && !tasks_.empty()) {
    now_ = std::min_element(tasks_.begin(), tasks_.end(), [](const Task& a, const Task& b) {
             return a.due < b.due;
           })->due;
    if (now_ >= end) {
      break;
    }
    for (Task& task : tasks_) {
      if (task.due == now_) {
        host::SetTaskCycleTime(task.cycle);
        task.body();
        task.due += task.cycle;
      }
    }
    if (++sinceClockCheck == kStepsPerClockCheck) {
      sinceClockCheck = 0;
      progress_.Update(Now());
    }
  }
  TheEffort().simulationSeconds += SecondsSince(start);
}

Effort& TheEffort() {
  static Effort effort;
  return effort;
}

bool MemoryClean() {
  const host::MemoryStats stats = host::Memory();
  return stats.outstandingBlocks == 0 && stats.mismatchedReleases == 0;
}

std::string MemoryReport() {
  const host::MemoryStats stats = host::Memory();
  std::string report = "platform memory: " + std::to_string(stats.requests) + " requests, ";
  if (MemoryClean()) {
    return report + "all released";
  }
  return report + std::to_string(stats.outstandingBlocks) + " blocks (" +
         std::to_string(stats.outstandingBytes) + " bytes) not released, " +
         std::to_string(stats.mismatchedReleases) + " releases with a wrong address or length";
}

}  // namespace korvan::sim
