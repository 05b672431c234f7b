// What identify found in a logged test, shared by the command and the files it writes.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/sim/fopdt_fit.hpp"
#include "tools/sim/identify_data.hpp"
#include "tools/sim/identify_tuners.hpp"
#include "tools/sim/model_robustness.hpp"
#include "tools/sim/recommended.hpp"
#include "tools/sim/session.hpp"

namespace korvan::sim {

struct Identified {
  IdentifyData data;
  TestStretch test;
  DataTuning tuning;
  std::optional<FirstOrderFit> fit;
  std::string noFit;  // why there is no model
  // KorvanRobustTuning's setting from the tuner's record, or why there is none.
  std::optional<Recommendation> recommended;
  std::string noRecommendation;
  bool invert = false;  // the process is reverse-acting: its controller runs with Invert
};

struct Judged {
  std::string name;
  PIDParameters parameters{};
  std::string from;
  std::optional<Robustness> robustness;
};

// "1.5 e^(-8 s) / (1 + 40 s)".
std::string ModelText(const FirstOrderModel& model);
// The model as --plant takes it: "K=1.5 T1=40 L=8".
std::string PlantText(const FirstOrderModel& model);

// identify.csv (the input, the process value and the model's, per call), identify.svg (the
// measured trace beside the model's response) and summary.json.
void WriteIdentified(Session& session, const Identified& found, const std::vector<Judged>& settings,
                     const std::vector<std::string>& notes);

}  // namespace korvan::sim
