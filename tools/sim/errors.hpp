// The two ways a command fails: bad input on the command line (exit status 2) and a run that
// could not be carried out or gave no result (exit status 1).
#pragma once

#include <stdexcept>
#include <string>

namespace korvan::sim {

inline constexpr int kExitRunFailed = 1;
inline constexpr int kExitUsage = 2;

// The message names the option and says what it accepts.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class RunError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace korvan::sim
