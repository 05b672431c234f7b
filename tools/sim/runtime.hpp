// The simulated PLC runtime: cyclic tasks on a simulated clock, run as fast as the host allows,
// each call made with the task's cycle time in force (the host layer answers TaskTiming with it).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "korvan.h"

namespace korvan::sim {

// Tells the terminal how far a long run has come: nothing during the first second of wall time,
// then a line per second.
class Progress {
 public:
  explicit Progress(std::ostream& out);
  // A new phase, `total` seconds of simulated time long (0 when its length is not known).
  void Begin(std::string phase, double total);
  void Update(double simulated);

 private:
  using Clock = std::chrono::steady_clock;
  std::ostream& out_;
  Clock::time_point start_;
  Clock::time_point lastReport_;
  std::string phase_;
  double total_ = 0.0;
};

class Runtime {
 public:
  explicit Runtime(Progress& progress) : progress_(progress) {}

  // Tasks that fall due at the same instant run in the order they were added.
  void AddTask(std::string name, UDINT cycleMicroseconds, std::function<void()> body);

  // Runs the tasks until `endSeconds` of simulated time have passed or a task calls Stop().
  void Run(double endSeconds);
  void Stop() { stopped_ = true; }
  bool Stopped() const { return stopped_; }

  // Simulated time of the call in progress, in seconds.
  // Divided, not multiplied by 1e-6: the nearest double to the decimal time, 37.2 and not
  // 37.199999999999996.
  double Now() const { return static_cast<double>(now_) / 1e6; }

 private:
  struct Task {
    std::string name;
    UDINT cycle;
    std::function<void()> body;
    std::uint64_t due;
  };
  Progress& progress_;
  std::vector<Task> tasks_;
  std::uint64_t now_ = 0;  // microseconds
  bool stopped_ = false;
};

// Counts of what the program did, for the closing line on the terminal.
struct Effort {
  std::uint64_t blockCalls = 0;
  double simulationSeconds = 0.0;  // wall time spent running tasks
  double outputSeconds = 0.0;      // wall time spent writing files
};
Effort& TheEffort();

// One line on the platform memory service: requests and whether all were released.
std::string MemoryReport();
bool MemoryClean();

// Wall time in seconds since `start`.
double SecondsSince(std::chrono::steady_clock::time_point start);

}  // namespace korvan::sim
