// Pulse arrangement: the layouts of one period, read back as one letter per call.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "blocks/pulse/pulse_arrangement.hpp"
#include "korvan.h"
#include "tests/support/test_support.hpp"

namespace {

using korvan::test::Letter;

// A period of 1000 ticks (0.1 s) sampled every 100 ticks (0.01 s): ten calls.
constexpr REAL kPeriod = 1000.0F;
// The step between two samples in ticks. Most cases also pass it as the shortest pulse, so a
// change here alters the expected layouts as well as the sampling.
constexpr REAL kCycle = 100.0F;
// Has to stay kPeriod / kCycle, here 1000 / 100; it is also the length of each expected pattern
// string.
constexpr int kCallsPerPeriod = 10;

// One layout to check. Duty cycles and the position are percentages of the period, while minPulse
// and minPause are in ticks, so a minPause of 200 is 20 % of the period.
struct ArrangementCase {
  const char* name;
  DINT mode;
  REAL minPulse;
  REAL minPause;
  std::vector<REAL> duties;
  // One string per channel in the order of duties; letter n is the output at tick n x 100.
  std::vector<std::string> patterns;
  REAL position;  // after the last channel
};

// Channel tables over local arrays, laid out and sampled the way the schedule does it.
struct Layout {
  std::vector<ChannelPulse> rows;
  std::vector<REAL> duties;
  std::vector<BOOL> outputs;
  // Holds the addresses of the three vectors' buffers, so these must not be resized once the
  // constructor has run, and a copied Layout would still point into its source.
  ChannelTables channels{};
  // The share of the period, in percent, still free behind the pulse placed last. It starts at
  // 100, and a pulse moved to the end brings it back to 100, so the next one starts at tick 0
  // again.
  REAL position = 100.0F;

  // Outputs begin at 0xA5, neither 0 nor 1, so the buffer does not start out as a plain FALSE or
  // TRUE before SetOutput writes it.
  explicit Layout(const std::vector<REAL>& dutyCycles)
      : rows(dutyCycles.size()), duties(dutyCycles), outputs(dutyCycles.size(), 0xA5) {
    channels.ChannelCount = static_cast<UINT>(duties.size());
    channels.PulseTable = reinterpret_cast<ADDRESS>(rows.data());
    channels.DutyCycleTable = reinterpret_cast<ADDRESS>(duties.data());
    channels.OutputTable = reinterpret_cast<ADDRESS>(outputs.data());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      // Duty cycle in percent to ticks, unrounded: 25 % gives a pulse of 250 and a pause of 750.
      // With both edge parts at 0 the four parts already add up to the period.
      rows[i].PulseTicks = kPeriod * duties[i] / 100.0F;
      rows[i].EndPulseTicks = 0.0F;
      rows[i].StartPauseTicks = 0.0F;
      rows[i].PauseTicks = kPeriod - rows[i].PulseTicks;
    }
  }

  // Lays the channels out in index order. The order matters because each call takes the position
  // the previous channel left and moves it on. The loop counter is the index inside the shared
  // tables, which tells the callee its row.
  void Arrange(DINT mode, REAL minPulse, REAL minPause) {
    for (channels.ChannelIndex = 0; channels.ChannelIndex < channels.ChannelCount;
         ++channels.ChannelIndex) {
      korvan::KorvanPWMSchedule_ArrangePulse(mode, kPeriod, minPulse, minPause, &position,
                                             &channels);
    }
  }

  // Samples the finished layout at ticks 0, 100 ... 900, all channels at one time before the next.
  // A pulse includes its first tick but not its last: one from 300 to 600 reads H at 300, 400 and
  // 500.
  std::vector<std::string> Patterns() {
    std::vector<std::string> patterns(rows.size());
    REAL time = 0.0F;
    for (int call = 0; call < kCallsPerPeriod; ++call) {
      for (channels.ChannelIndex = 0; channels.ChannelIndex < channels.ChannelCount;
           ++channels.ChannelIndex) {
        korvan::KorvanPWMSchedule_SetOutput(time, kPeriod, &channels);
        patterns[channels.ChannelIndex] += Letter(outputs[channels.ChannelIndex]);
      }
      // Multiples of 100 this small are exact in single precision, so a sample meant for an edge
      // falls exactly on it.
      time = time + kCycle;
    }
    return patterns;
  }
};

class Arrangement : public testing::TestWithParam<ArrangementCase> {};

TEST_P(Arrangement, LaysThePulsesOutOneBehindTheOther) {
  const ArrangementCase& c = GetParam();
  Layout layout(c.duties);
  layout.Arrange(c.mode, c.minPulse, c.minPause);
  EXPECT_EQ(layout.Patterns(), c.patterns);
  EXPECT_FLOAT_EQ(layout.position, c.position);
  for (const ChannelPulse& row : layout.rows) {  // the four parts always fill the period
    EXPECT_FLOAT_EQ(row.StartPauseTicks + row.PulseTicks + row.PauseTicks + row.EndPulseTicks,
                    kPeriod);
  }
}

// With a shortest pulse of 300, a first pulse of 550 leaves 450 ticks. A second of 600 would put
// 150 at the start, too short, so it is split 300 and 300 and the position is 100 - 30 = 70. After
// a pulse of 950 only 50 ticks remain, too few for an end part, so all 400 go to the start and
// leave 60. With a shortest pause of 200, a pulse due at 100 waits until 200.
INSTANTIATE_TEST_SUITE_P(
    Cases, Arrangement,
    testing::Values(ArrangementCase{"FourthPulseMovedToTheEnd",
                                    korvan::kModeMoveToEnd,
                                    kCycle,
                                    0.0F,
                                    {30.0F, 30.0F, 30.0F, 30.0F},
                                    {"HHHLLLLLLL", "LLLHHHLLLL", "LLLLLLHHHL", "LLLLLLLHHH"},
                                    100.0F},
                    ArrangementCase{"FourthPulseSplitAroundTheEnd",
                                    korvan::kModeSplit,
                                    kCycle,
                                    0.0F,
                                    {30.0F, 30.0F, 30.0F, 30.0F},
                                    {"HHHLLLLLLL", "LLLHHHLLLL", "LLLLLLHHHL", "HHLLLLLLLH"},
                                    80.0F},
                    ArrangementCase{"ThreeAtFortySplitTheThird",
                                    korvan::kModeSplit,
                                    kCycle,
                                    0.0F,
                                    {40.0F, 40.0F, 40.0F},
                                    {"HHHHLLLLLL", "LLLLHHHHLL", "HHLLLLLLHH"},
                                    80.0F},
                    ArrangementCase{"ShortPauseAtTheEndMovesThePulseThere",
                                    korvan::kModeMoveToEnd,
                                    kCycle,
                                    200.0F,
                                    {30.0F, 30.0F, 30.0F},
                                    {"HHHLLLLLLL", "LLLHHHLLLL", "LLLLLLLHHH"},
                                    100.0F},
                    ArrangementCase{"ShortPauseBeforeMovesThePulseLater",
                                    korvan::kModeMoveToEnd,
                                    kCycle,
                                    200.0F,
                                    {10.0F, 50.0F},
                                    {"HLLLLLLLLL", "LLHHHHHLLL"},
                                    30.0F},
                    ArrangementCase{"ShortStartPartLengthenedToTheMinimum",
                                    korvan::kModeSplit,
                                    300.0F,
                                    0.0F,
                                    {55.0F, 60.0F},
                                    {"HHHHHHLLLL", "HHHLLLLHHH"},
                                    70.0F},
                    ArrangementCase{"ShortEndPartJoinedToTheStart",
                                    korvan::kModeSplit,
                                    300.0F,
                                    0.0F,
                                    {95.0F, 40.0F},
                                    {"HHHHHHHHHH", "HHHHLLLLLL"},
                                    60.0F},
                    ArrangementCase{
                        "FullAndEmptyLeaveThePositionAlone",
                        korvan::kModeSplit,
                        kCycle,
                        0.0F,
                        {0.0F, 100.0F, 20.0F, 0.0F, 100.0F},
                        {"LLLLLLLLLL", "HHHHHHHHHH", "HHLLLLLLLL", "LLLLLLLLLL", "HHHHHHHHHH"},
                        80.0F},
                    // Edges between two calls act at the next call: the layout is not rounded, so
                    // the second pulse, from 250 to 500 ticks, is seen by two calls only.
                    ArrangementCase{"EdgesActAtTheNextCall",
                                    korvan::kModeMoveToEnd,
                                    kCycle,
                                    0.0F,
                                    {25.0F, 25.0F},
                                    {"HHHLLLLLLL", "LLLHHLLLLL"},
                                    50.0F}),
    korvan::test::CaseName{});

// Duty cycles that are not numbers are left alone like 0 % and 100 %: the row keeps its
// initial layout and the position does not move.
TEST(Arrangement, DutyCycleNotANumberLeavesRowAndPosition) {
  Layout layout({std::numeric_limits<REAL>::quiet_NaN()});
  // Copied before Arrange runs; PulseTicks and PauseTicks are both NaN here, as each is computed
  // from the duty cycle.
  const ChannelPulse before = layout.rows[0];
  layout.Arrange(korvan::kModeSplit, kCycle, 0.0F);
  EXPECT_EQ(layout.position, 100.0F);
  // Compared byte by byte, since NaN is unequal even to itself and a comparison of the fields
  // would fail on an untouched row.
  EXPECT_EQ(std::memcmp(&before, &layout.rows[0], sizeof before), 0);
}

}  // namespace
