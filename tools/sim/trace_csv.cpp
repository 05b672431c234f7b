#include "tools/sim/trace_csv.hpp"

#include <charconv>
#include <chrono>
#include <cmath>

#include "tools/sim/runtime.hpp"
#include "tools/sim/svg.hpp"
#include "tools/sim/values.hpp"

namespace korvan::sim {
namespace {

// Signals are REAL: written as the float they are, they keep their short form. Columns repeat
// their value often (set value, load, a saturated output), so each keeps its last text.
class SignalColumn {
 public:
  void Append(std::string& line, double value) {
    if (std::isnan(value)) {
      return;
    }
    const auto real = static_cast<float>(value);
    if (length_ == 0 || real != last_) {
      last_ = real;
      length_ =
          static_cast<std::size_t>(std::to_chars(text_, text_ + sizeof text_, real).ptr - text_);
    }
    line.append(text_, length_);
  }

 private:
  float last_ = 0.0F;
  char text_[32];
  std::size_t length_ = 0;
};

}  // namespace

void WriteCsv(const std::filesystem::path& path, const Trace& trace, std::size_t every) {
  const auto start = std::chrono::steady_clock::now();
  std::string csv = "time_s,set_value,actual_value,process_value,output,load\n";
  csv.reserve(csv.size() + trace.Size() / every * 48);
  SignalColumn columns[5];
  for (std::size_t i = 0; i < trace.Size(); i += every) {
    AppendMicroseconds(csv, std::llround(trace.time[i] * 1e6));
    const std::vector<double>* sources[] = {&trace.setValue, &trace.actualValue,
                                            &trace.processValue, &trace.out, &trace.load};
    if (trace.processValue[i] == trace.actualValue[i]) {
      // Without noise the two are one value.
      columns[2] = columns[1];
    }
    for (std::size_t c = 0; c < std::size(sources); ++c) {
      csv += ',';
      columns[c].Append(csv, (*sources[c])[i]);
    }
    csv += '\n';
  }
  SaveFile(path, csv);
  TheEffort().outputSeconds += SecondsSince(start);
}

}  // namespace korvan::sim
