/*
 * Parses the plant text into a PlantSpec through a table of keys, and simulates that process as a
 * chain of module blocks. The same spec decides which blocks are named, looked up in the module
 * and created, so those three places must apply the same rule. A Plant presets its blocks to a
 * common rest value; each Step then passes the input plus load through integrator, lag and dead
 * time in that order and keeps the result as the output. The blocks' parameters are checked after
 * the first Step, not in the constructor. Noise is added when measuring and does not enter the
 * chain.
 */
#include "tools/sim/plant.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <set>
#include <vector>

#include "korvan_status.h"
#include "tools/sim/cli.hpp"
#include "tools/sim/errors.hpp"
#include "tools/sim/values.hpp"

namespace korvan::sim {
namespace {

constexpr std::string_view kOption = "--plant";

// One row of the key table. The readers are lambdas without captures, which is what lets them
// convert to plain function pointers in a constexpr array.
struct Key {
  // Compared exactly, so case matters. The views point to string literals, which live as long as
  // the program.
  std::string_view name;
  std::string_view help;  // meaning, unit and default
  // Gets the text after the first equals sign, which may be empty, and stores the value or throws.
  void (*read)(PlantSpec&, std::string_view);
};

// Gives messages an option name such as "--plant T1", so that the user sees which key was wrong.
std::string KeyOption(std::string_view key) {
  return std::string(kOption) + " " + std::string(key);
}

// The keys of --plant, in the order the help lists them.
constexpr Key kKeys[] = {
    {"K",
     "process gain, units of the process value per unit of the manipulated variable "
     "(per unit and second with I=1); non-zero, negative for a reverse-acting process; "
     "default 1",
     [](PlantSpec& plantSpec, std::string_view text) {
       plantSpec.gain = ReadNumber(KeyOption("K"), text, "a non-zero number");
       // The Plant constructor divides the rest value by the gain to find the rest input, so zero
       // must not get through. Negative zero compares equal and is refused as well.
       if (plantSpec.gain == 0.0) {
         Refuse(KeyOption("K"), "a non-zero number", text);
       }
     }},
    {"T1", "first lag time constant in s, >= 0; default 0 (no lag)",
     [](PlantSpec& plantSpec, std::string_view text) {
       plantSpec.lag1 = ReadAtLeast(KeyOption("T1"), text, 0.0, "a time constant in s >= 0");
     }},
    {"T2", "second lag time constant in s, >= 0; default 0 (no lag)",
     [](PlantSpec& plantSpec, std::string_view text) {
       plantSpec.lag2 = ReadAtLeast(KeyOption("T2"), text, 0.0, "a time constant in s >= 0");
     }},
    {"L",
     "dead time in s, >= 0, at most " KORVAN_SIM_TEXT(
         KORVAN_MAX_DELAY_SAMPLES) " plant cycles; default 0",
     [](PlantSpec& plantSpec, std::string_view text) {
       plantSpec.deadTime = ReadAtLeast(KeyOption("L"), text, 0.0, "a dead time in s >= 0");
     }},
    {"I", "1 adds integrating behaviour (K/s in front of the lags), 0 not; default 0",
     [](PlantSpec& plantSpec, std::string_view text) {
       // The text itself is compared, so "1.0" or "true" is refused, not read as a number.
       if (text != "0" && text != "1") {
         Refuse(KeyOption("I"), "0 or 1", text);
       }
       plantSpec.integrating = text == "1";
     }},
    {"noise",
     "standard deviation of the measurement noise, units of the process value, "
     ">= 0; default 0",
     [](PlantSpec& plantSpec, std::string_view text) {
       plantSpec.noise = ReadAtLeast(KeyOption("noise"), text, 0.0, "a standard deviation >= 0");
     }},
    {"seed", "seed of the noise generator, a whole number 0 ... 4294967295; default 1",
     [](PlantSpec& plantSpec, std::string_view text) {
       constexpr std::string_view kAccepted = "a whole number 0 ... 4294967295";
       const double seed = ReadAtLeast(KeyOption("seed"), text, 0.0, kAccepted);
       // Both tests must come before the cast, as converting a double outside the range of the
       // target type is undefined. A double holds every 32-bit whole number exactly, so no seed is
       // changed on the way; 2.5 fails the comparison with its floor of 2.
       if (seed != std::floor(seed) || seed > 4294967295.0) {
         Refuse(KeyOption("seed"), kAccepted, text);
       }
       plantSpec.seed = static_cast<UDINT>(seed);
     }},
    {"load",
     "load disturbance step, added to the manipulated variable at the process input, "
     "same units; default 0 (none)",
     [](PlantSpec& plantSpec, std::string_view text) {
       plantSpec.load = ReadNumber(KeyOption("load"), text, "a number");
     }},
    {"load_at",
     "time of the load step in s after the start of a loop, >= 0; default 1 s in "
     "the main job's load-step loop, the middle of the run in `loop`",
     [](PlantSpec& plantSpec, std::string_view text) {
       // The field is optional, so a load at 0 s stays distinct from no time given, where the
       // command picks its own default.
       plantSpec.loadAt = ReadAtLeast(KeyOption("load_at"), text, 0.0, "a time in s >= 0");
     }},
    {"dt", "cycle time of the plant task in s, a whole number of microseconds; default 0.001",
     [](PlantSpec& plantSpec, std::string_view text) {
       // Stored in whole microseconds, unlike the other times of the spec, which are in seconds.
       plantSpec.cycle = ReadCycle(KeyOption("dt"), text);
     }},
};

// Where the help of a key begins.
constexpr std::size_t kKeyColumn = 12;

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == ','; }

}  // namespace

// Empty text, or separators alone, gives the default spec. Keys may come in any order, so a check
// that involves two of them has to wait until the loop is done.
PlantSpec ReadPlant(std::string_view text) {
  PlantSpec plantSpec;
  // Holds the names from the key table and not slices of the input, one entry for each key met so
  // far.
  std::set<std::string_view> seen;
  std::size_t at = 0;
  while (at < text.size()) {
    if (IsSeparator(text[at])) {
      ++at;
      continue;
    }
    // The pair runs to the next separator: in "K=2 T1=5" the first one is characters 0 to 2.
    // Spaces around the equals sign therefore break a pair up, and "K = 2" is refused at the bare
    // "K".
    std::size_t end = at;
    while (end < text.size() && !IsSeparator(text[end])) {
      ++end;
    }
    const std::string_view pair = text.substr(at, end - at);
    at = end;
    const std::size_t equals = pair.find('=');
    // A missing equals sign and an empty key are refused here. An empty value is not: "K=" passes
    // an empty text to the key's reader. Since the first equals sign splits the pair, "K=2=3"
    // passes "2=3".
    if (equals == std::string_view::npos || equals == 0) {
      throw UsageError(std::string(kOption) + ": expected KEY=VALUE pairs such as \"" +
                       std::string(kDefaultPlant) + "\", got '" + Echo(pair) + "'");
    }
    const std::string_view name = pair.substr(0, equals);
    const auto key = std::find_if(std::begin(kKeys), std::end(kKeys),
                                  [&](const Key& candidate) { return candidate.name == name; });
    if (key == std::end(kKeys)) {
      std::string known;
      for (const Key& candidate : kKeys) {
        known += ' ';
        known += candidate.name;
      }
      throw UsageError(std::string(kOption) + ": unknown key '" + Echo(name) + "'; the keys are" +
                       known);
    }
    if (!seen.insert(key->name).second) {
      throw UsageError(std::string(kOption) + ": key '" + std::string(key->name) +
                       "' given twice; give each key once");
    }
    key->read(plantSpec, pair.substr(equals + 1));
  }
  // Refused here rather than by the time delay after the run has begun, with the way out.
  const double cycles = plantSpec.deadTime * 1e6 / static_cast<double>(plantSpec.cycle);
  // Runs after the loop because L and dt may come in either order. With L=0.5 and a cycle of 1000
  // us this is 500 cycles.
  if (std::round(cycles) > KORVAN_MAX_DELAY_SAMPLES) {
    // The shortest plant cycle, in whole microseconds, with which the dead time fits. Rounding up
    // matters: the next lower whole number could give more cycles than the limit.
    const double shortest = std::ceil(plantSpec.deadTime * 1e6 / KORVAN_MAX_DELAY_SAMPLES);
    throw UsageError(KeyOption("L") + ": " + FormatNumber(plantSpec.deadTime) + " s is " +
                     FormatNumber(std::round(cycles)) + " cycles of the " +
                     FormatSeconds(plantSpec.cycle * 1e-6) + " s plant task, more than the " +
                     std::to_string(KORVAN_MAX_DELAY_SAMPLES) +
                     " a KorvanTimeDelay holds; expected a shorter L, or dt=" +
                     FormatSeconds(shortest * 1e-6) + " or longer");
  }
  return plantSpec;
}

std::string PlantKeysHelp() {
  std::string help;
  for (const Key& key : kKeys) {
    // The padding is an unsigned subtraction: "load_at" has 7 letters and gets 12 - 2 - 7 = 3
    // spaces. A key of 10 letters would touch its help text, and a longer one would wrap round to
    // a huge count, so kKeyColumn must grow with the names.
    help += "  " + std::string(key.name) + std::string(kKeyColumn - 2 - key.name.size(), ' ') +
            Wrap(key.help, kKeyColumn) + "\n";
  }
  return help;
}

std::string Describe(const PlantSpec& plantSpec) {
  // A default spec to compare against, so that the defaults of seed and cycle are not repeated
  // here. The gain is written even when it is the default, so the text is not empty.
  const PlantSpec plain;
  std::string text = "K=" + FormatNumber(plantSpec.gain);
  const auto add = [&text](std::string_view key, const std::string& value) {
    text += ' ';
    text += key;
    text += '=';
    text += value;
  };
  if (plantSpec.lag1 != 0.0) add("T1", FormatSeconds(plantSpec.lag1));
  if (plantSpec.lag2 != 0.0) add("T2", FormatSeconds(plantSpec.lag2));
  if (plantSpec.deadTime != 0.0) add("L", FormatSeconds(plantSpec.deadTime));
  if (plantSpec.integrating) add("I", "1");
  if (plantSpec.noise != 0.0) add("noise", FormatNumber(plantSpec.noise));
  // Without noise the seed has no effect, because Measure then leaves the generator alone.
  if (plantSpec.noise != 0.0 && plantSpec.seed != plain.seed)
    add("seed", std::to_string(plantSpec.seed));
  if (plantSpec.load != 0.0) add("load", FormatNumber(plantSpec.load));
  if (plantSpec.loadAt) add("load_at", FormatSeconds(*plantSpec.loadAt));
  if (plantSpec.cycle != plain.cycle) add("dt", FormatSeconds(plantSpec.cycle * 1e-6));
  return text;
}

std::string PlantStructure(const PlantSpec& plantSpec) {
  std::string structure;
  const auto add = [&structure](const char* name) {
    structure += (structure.empty() ? "" : " -> ") + std::string(name);
  };
  if (plantSpec.integrating) add(EntryName<KorvanIntegratorInstance>::kValue);
  // Two lags need a PT2. A PT1 covers a single lag, whichever key gave it, and also the pure gain
  // of a plant with no lag and no integrator. An integrating plant without lags gets neither: I=1
  // alone is just the integrator, while I=1 T2=3 is the integrator followed by a PT1.
  if (plantSpec.lag1 > 0.0 && plantSpec.lag2 > 0.0) {
    add(EntryName<KorvanPT2Instance>::kValue);
  } else if (!plantSpec.integrating || plantSpec.lag1 > 0.0 || plantSpec.lag2 > 0.0) {
    add(EntryName<KorvanPT1Instance>::kValue);
  }
  if (plantSpec.deadTime > 0.0) add(EntryName<KorvanTimeDelayInstance>::kValue);
  return structure;
}

// Mirrors the block choice of the constructor, so a module that lacks an entry is noticed before a
// plant is built. A block added to the constructor has to be added here too.
void RequirePlantEntries(const Module& module, const PlantSpec& plantSpec) {
  if (plantSpec.integrating) RequireEntries<KorvanIntegratorInstance>(module);
  if (plantSpec.lag1 > 0.0 && plantSpec.lag2 > 0.0) {
    RequireEntries<KorvanPT2Instance>(module);
  } else if (!plantSpec.integrating || plantSpec.lag1 > 0.0 || plantSpec.lag2 > 0.0) {
    RequireEntries<KorvanPT1Instance>(module);
  }
  if (plantSpec.deadTime > 0.0) RequireEntries<KorvanTimeDelayInstance>(module);
}

double SumTimeConstant(const PlantSpec& plantSpec) {
  return plantSpec.lag1 + plantSpec.lag2 + plantSpec.deadTime;
}

// At rest a proportional process needs restValue / gain, for example 100 / 2 = 50; an integrating
// one stands still just at input 0, whatever its level. The distribution requires a positive
// deviation, so a plant without noise gets 1.0, which Measure does not draw from.
Plant::Plant(const Module& module, const PlantSpec& plantSpec, double restValue)
    : spec_(plantSpec),
      restInput_(plantSpec.integrating ? 0.0 : restValue / plantSpec.gain),
      output_(static_cast<REAL>(restValue)),
      generator_(plantSpec.seed),
      noise_(0.0, plantSpec.noise > 0.0 ? plantSpec.noise : 1.0) {
  // The gain may enter the chain once. An integrating plant has it in the integrator, so its lag
  // block runs with gain 1; otherwise the lag block carries it.
  const auto lagGain = static_cast<REAL>(plantSpec.integrating ? 1.0 : plantSpec.gain);
  const auto rest = static_cast<REAL>(restValue);
  // Each block is preset to the same rest value. That is consistent because a lag behind the
  // integrator has gain 1 and the dead time does not change the level; a differing preset would
  // make the output move without any input.
  if (plantSpec.integrating) {
    integrator_ = std::make_unique<Block<KorvanIntegratorInstance>>(module);
    (*integrator_)->Gain = static_cast<REAL>(plantSpec.gain);
    (*integrator_)->OutPreset = rest;
    (*integrator_)->PresetOut = 1;
    (*integrator_)->Enable = 1;
  }
  // When this is false at most one lag is above zero, which is why the PT1 below can take the sum
  // of both as its time constant: T1=0 and T2=3 give 3.
  const bool twoLags = plantSpec.lag1 > 0.0 && plantSpec.lag2 > 0.0;
  if (twoLags) {
    pt2_ = std::make_unique<Block<KorvanPT2Instance>>(module);
    (*pt2_)->Gain = lagGain;
    (*pt2_)->TimeConstant1 = static_cast<REAL>(plantSpec.lag1);
    (*pt2_)->TimeConstant2 = static_cast<REAL>(plantSpec.lag2);
    (*pt2_)->OutPreset = rest;
    (*pt2_)->PresetOut = 1;
    (*pt2_)->Enable = 1;
  } else if (!plantSpec.integrating || plantSpec.lag1 > 0.0 || plantSpec.lag2 > 0.0) {
    // One lag, or none: a PT1 with time constant 0 is the pure gain.
    pt1_ = std::make_unique<Block<KorvanPT1Instance>>(module);
    (*pt1_)->Gain = lagGain;
    (*pt1_)->TimeConstant = static_cast<REAL>(plantSpec.lag1 + plantSpec.lag2);
    (*pt1_)->OutPreset = rest;
    (*pt1_)->PresetOut = 1;
    (*pt1_)->Enable = 1;
  }
  if (plantSpec.deadTime > 0.0) {
    delay_ = std::make_unique<Block<KorvanTimeDelayInstance>>(module);
    (*delay_)->DelayTime = static_cast<REAL>(plantSpec.deadTime);
    (*delay_)->InitialValue = rest;
    (*delay_)->Enable = 1;
  }
}

// Advances the process by one plant cycle, so the caller must call it at the cycle given in the
// spec. Each block is called between writing its input and reading its output; the fresh output
// goes straight to the next block, so the chain adds no extra cycle of delay.
void Plant::Step(REAL manipulated) {
  REAL signal = static_cast<REAL>(manipulated + load_);
  if (integrator_) {
    (*integrator_)->In = signal;
    integrator_->Call();
    signal = (*integrator_)->Out;
  }
  // The constructor creates a PT2 or a PT1 but not both, so at most one of the next two stages
  // acts on the signal.
  if (pt2_) {
    (*pt2_)->In = signal;
    pt2_->Call();
    signal = (*pt2_)->Out;
  }
  if (pt1_) {
    (*pt1_)->In = signal;
    pt1_->Call();
    signal = (*pt1_)->Out;
  }
  if (delay_) {
    (*delay_)->In = signal;
    delay_->Call();
    signal = (*delay_)->Out;
  }
  // The check has to follow the calls, since a block reports on its parameters when it is called.
  // Doing it once also keeps the message text from being built in every cycle.
  if (!started_) {
    // The first call takes the parameters and presets the rest state.
    started_ = true;
    const std::string what = "the plant \"" + Describe(spec_) + "\" at a plant task cycle of " +
                             FormatSeconds(spec_.cycle * 1e-6) + " s";
    // Throws before the output is stored, so a refused plant keeps its rest value as output.
    if (integrator_) integrator_->RequireAccepted(what);
    if (pt2_) pt2_->RequireAccepted(what);
    if (pt1_) pt1_->RequireAccepted(what);
    if (delay_) delay_->RequireAccepted(what);
  }
  output_ = signal;
}

// Gives nothing as soon as one block has no readable record, because a product with a factor left
// out would describe a different process.
std::optional<LinearModel> Plant::Model() const {
  LinearModel model;
  bool complete = true;
  // A generic lambda, as the block pointers have different types; a null pointer means the plant
  // has no such block and adds no factor.
  const auto add = [&](const auto& block) {
    if (block) {
      const std::optional<Rational> factor = ReadSystemReference((*block)->SystemReference);
      complete = complete && factor.has_value();
      if (factor) model.factors.push_back(*factor);
    }
  };
  add(integrator_);
  add(pt2_);
  add(pt1_);
  // Dead time is not a rational function, so it is kept beside the factors. The delay line's own
  // figure is used instead of the spec's, because it is the delay the simulation has.
  if (delay_) {
    model.deadTime = (*delay_)->DelayLine.RealisedDelay;
  }
  if (!complete) {
    return std::nullopt;
  }
  return model;
}

// With noise on, each call draws a new value and moves the generator on. Call it once per
// controller sample: an extra call shifts the noise of all later samples, and a run with the same
// seed would no longer repeat.
REAL Plant::Measure() {
  if (spec_.noise <= 0.0) {
    return output_;
  }
  return static_cast<REAL>(output_ + noise_(generator_));
}

}  // namespace korvan::sim
