// Plays the Python front's test scenarios from C++, on the library linked in, and prints after
// every call the bytes of every field that holds no address, so that the front's results can be
// held against them bit for bit. The scenario file's format is told in python/tests/scenarios.txt.
//
// Usage: korvan_py_scenarios SCENARIO_FILE
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/korvan_host.hpp"
#include "host/record_fields.hpp"
#include "korvan.h"

namespace {

using korvan::host::BlockInfo;
using korvan::host::FieldInfo;
using korvan::host::FieldType;
using korvan::host::RecordDescription;

using Entry = void (*)(void*);

// Ties a block's name to a function taking an untyped record, so that one Instance type can call
// every block.
struct Kind {
  const char* name;
  Entry entry;
};

// Built from the library's own block list. The lambdas capture nothing, which is what lets them
// convert to the plain function pointer Entry. Each casts the record back to its block's type, so
// an entry may only be given a record of the same name.
constexpr Kind kEntries[] = {
#define KORVAN_SCENARIO_ENTRY(block, variant, file) \
  {#block, [](void* record) { Korvan##block(static_cast<Korvan##block##Instance*>(record)); }},
    KORVAN_BLOCKS(KORVAN_SCENARIO_ENTRY)
#undef KORVAN_SCENARIO_ENTRY
};

// Ends the run: main catches the exception and returns 1. Being noreturn, it lets callers use a
// pointer straight after their null check.
[[noreturn]] void Fail(const std::string& why) { throw std::runtime_error(why); }

// Linear search by name; null if no member record matches. HoldsNoAddress relies on the typeName
// of a Record field being found here.
const RecordDescription* MemberRecord(std::string_view name) {
  for (const RecordDescription& record : korvan::host::kMemberRecords) {
    if (record.name == name) {
      return &record;
    }
  }
  return nullptr;
}

// The fields compared: those whose bytes are the same in every process, which is every field
// that holds no address.
bool HoldsNoAddress(const FieldInfo& field) {
  if (field.type == FieldType::ADDRESS) {
    return false;
  }
  if (field.type != FieldType::Record) {
    return true;
  }
  // One ADDRESS member leaves out the whole nested record, not just that member.
  for (const FieldInfo& member : MemberRecord(field.typeName)->fields) {
    if (member.type == FieldType::ADDRESS) {
      return false;
    }
  }
  return true;
}

// Two digits per byte in memory order, high nibble first: the bytes 0x0A 0xFF give "0aff". No
// bytes give "-", so that the place in the space-separated line is still filled.
std::string Hex(const void* data, std::size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text.empty() ? "-" : text;
}

// One block: its zero-filled record, its entry and its description.
struct Instance {
  const BlockInfo* info = nullptr;
  Entry entry = nullptr;
  // Words, not std::max_align_t: copies of that leave its padding bytes as they were, and the
  // record must be zero-filled to the last byte.
  std::vector<std::uint64_t> storage;

  explicit Instance(const std::string& name) {
    info = korvan::host::FindBlock(name);
    if (info == nullptr) {
      Fail("no block " + name);
    }
    for (const Kind& kind : kEntries) {
      if (name == kind.name) {
        entry = kind.entry;
      }
    }
    // The blocks use this storage in place as their record, so the words must be aligned at least
    // as strictly as LREAL and ADDRESS.
    static_assert(alignof(std::uint64_t) >= alignof(LREAL) &&
                  alignof(std::uint64_t) >= alignof(ADDRESS));
    // The added word covers the remainder of the division: a 20-byte record gets 3 words, 24
    // bytes. A size divisible by 8 gets one word more than it needs.
    storage.assign(info->record.size / sizeof(std::uint64_t) + 1, 0U);
  }
  unsigned char* Bytes() { return reinterpret_cast<unsigned char*>(storage.data()); }

  const FieldInfo& Field(const std::string& name) const {
    const FieldInfo* field = korvan::host::FindField(info->record, name);
    if (field == nullptr) {
      Fail(std::string(info->name) + " has no field " + name);
    }
    return *field;
  }

  // Writes one element of an elementary field from its text, as C converts the number.
  void WriteElement(const FieldInfo& field, std::size_t index, const std::string& text) {
    // An element's size is the field's size over its count: in a 16-byte field of 4, index 2 lies
    // 8 bytes in. Assign checks the index against the count first, so the count is not 0 here.
    unsigned char* at = Bytes() + field.offset + index * (field.size / field.count);
    const double number = std::strtod(text.c_str(), nullptr);
    // Base 0 takes the prefixes of C: 0x10 is 16 and 010 is 8. An integer field given 1.5 gets 1.
    const long long integer = std::strtoll(text.c_str(), nullptr, 0);
    switch (field.type) {
      case FieldType::REAL: {
        const REAL value = static_cast<REAL>(number);
        std::memcpy(at, &value, sizeof value);
        break;
      }
      case FieldType::LREAL:
        std::memcpy(at, &number, sizeof number);
        break;
      // Only the low byte is kept, so -1 is stored as 255. A BOOL is not reduced to 0 or 1, which
      // lets a scenario pass other bytes.
      case FieldType::BOOL:
      case FieldType::USINT:
      case FieldType::SINT:
        *at = static_cast<unsigned char>(integer);
        break;
      case FieldType::UINT: {
        const auto value = static_cast<UINT>(integer);
        std::memcpy(at, &value, sizeof value);
        break;
      }
      // Both types share the 32-bit pattern: -1 is stored as 0xFFFFFFFF for either.
      case FieldType::DINT:
      case FieldType::UDINT: {
        const auto value = static_cast<std::uint32_t>(integer);
        std::memcpy(at, &value, sizeof value);
        break;
      }
      default:
        Fail("cannot write " + std::string(field.name));
    }
  }

  // "Name=value" or "Name=v0,v1,...".
  void Assign(const std::string& assignment) {
    const std::size_t equals = assignment.find('=');
    if (equals == std::string::npos) {
      Fail("not an assignment: " + assignment);
    }
    const FieldInfo& field = Field(assignment.substr(0, equals));
    std::memset(Bytes() + field.offset, 0, field.size);  // elements not given are 0
    std::stringstream values(assignment.substr(equals + 1));
    std::string value;
    // On a field of four, "1,2" leaves 1, 2, 0, 0, and an empty list leaves all zeros.
    for (std::size_t index = 0; std::getline(values, value, ','); ++index) {
      if (index >= field.count) {
        Fail("too many values for " + std::string(field.name));
      }
      WriteElement(field, index, value);
    }
  }

  // The field's type is not checked: the name must be that of a REAL.
  REAL ReadReal(const std::string& name) {
    REAL value = 0.0F;
    std::memcpy(&value, Bytes() + Field(name).offset, sizeof value);
    return value;
  }
  void WriteReal(const std::string& name, REAL value) {
    std::memcpy(Bytes() + Field(name).offset, &value, sizeof value);
  }

  std::string Line() {
    std::string line;
    for (const FieldInfo& field : info->record.fields) {
      if (HoldsNoAddress(field)) {
        line += Hex(Bytes() + field.offset, field.size);
        line += ' ';
      }
    }
    // This block writes its outputs to arrays outside the record, so their contents are printed in
    // place of the addresses, which differ between processes. Pulses take one byte per channel and
    // duty cycles one REAL; an address of 0 prints "-".
    if (info->name == "PWMSchedule") {
      const auto* schedule = reinterpret_cast<const KorvanPWMScheduleInstance*>(Bytes());
      const std::size_t count = schedule->Channels.ChannelCount;
      line += schedule->PulseOutAddress == 0
                  ? "-"
                  : Hex(reinterpret_cast<const void*>(schedule->PulseOutAddress), count);
      line += ' ';
      line += schedule->DutyCycleOutAddress == 0
                  ? "-"
                  : Hex(reinterpret_cast<const void*>(schedule->DutyCycleOutAddress),
                        count * sizeof(REAL));
      line += ' ';
    }
    line.pop_back();
    return line;
  }
};

// Disables a scenario's blocks, so that they give back what they hold from the platform.
void Finish(Instance* instance, UDINT cycle) {
  // Null before the first scenario and where no plant is looped in.
  if (instance != nullptr) {
    instance->Assign("Enable=0");
    const korvan::host::ScopedTaskCycleTime cycleTime(cycle);
    instance->entry(instance->Bytes());
  }
}

void Play(std::istream& input) {
  std::unique_ptr<Instance> block;
  std::unique_ptr<Instance> plant;
  // Owns the arrays whose addresses the block's record holds. Adding an entry to a std::map does
  // not move the others, so addresses already handed out stay valid.
  std::map<std::string, std::vector<REAL>> channelArrays;
  UDINT cycle = 0;
  std::string text;
  while (std::getline(input, text)) {
    text = text.substr(0, text.find('#'));
    std::stringstream words(text);
    std::string command;
    if (!(words >> command)) {
      continue;
    }
    std::string word;
    if (command == "scenario") {
      // The old blocks are finished first, while their channel arrays still exist and cycle still
      // has the old scenario's value.
      Finish(block.get(), cycle);
      Finish(plant.get(), cycle);
      plant.reset();
      channelArrays.clear();
      std::string name, kind;
      words >> name >> kind >> cycle;
      block = std::make_unique<Instance>(kind);
      std::cout << "scenario " << name << '\n';
    } else if (command == "set") {
      while (words >> word) {
        block->Assign(word);
      }
    } else if (command == "cycle") {
      words >> cycle;
    } else if (command == "channels") {
      while (words >> word) {
        const std::size_t equals = word.find('=');
        std::vector<REAL>& array = channelArrays[word.substr(0, equals)];
        array.clear();
        std::stringstream values(word.substr(equals + 1));
        std::string value;
        while (std::getline(values, value, ',')) {
          array.push_back(static_cast<REAL>(std::strtod(value.c_str(), nullptr)));
        }
        // Taken only after the last push_back, since growing the vector can move its data. The
        // word "X=1,2" fills array X and stores its address in the field XAddress.
        const ADDRESS address = reinterpret_cast<ADDRESS>(array.data());
        std::memcpy(block->Bytes() + block->Field(word.substr(0, equals) + "Address").offset,
                    &address, sizeof address);
      }
    } else if (command == "loop") {
      std::string kind;
      words >> kind;
      plant = std::make_unique<Instance>(kind);
      // Set before the line's own assignments, so that these can override it.
      plant->Assign("Enable=1");
      while (words >> word) {
        plant->Assign(word);
      }
    } else if (command == "call") {
      long count = 0;
      words >> count;
      const korvan::host::ScopedTaskCycleTime cycleTime(cycle);
      for (long i = 0; i < count; ++i) {
        // The block sees the plant's output of the previous call; in the first call that is the 0
        // of the zero-filled record. The plant then steps on the block's new Out, which closes the
        // loop with one cycle of delay.
        if (plant) {
          block->WriteReal("ActValue", plant->ReadReal("Out"));
        }
        block->entry(block->Bytes());
        if (plant) {
          plant->WriteReal("In", block->ReadReal("Out"));
          plant->entry(plant->Bytes());
        }
        std::cout << block->Line() << '\n';
      }
    } else {
      Fail("unknown command " + command);
    }
  }
  // No further scenario line follows to finish the last one.
  Finish(block.get(), cycle);
  Finish(plant.get(), cycle);
}

}  // namespace

// Returns 2 for wrong usage or an unreadable file and 1 when a scenario fails; lines printed
// before the failure remain in the output.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: korvan_py_scenarios SCENARIO_FILE\n";
    return 2;
  }
  std::ifstream input(argv[1]);
  if (!input) {
    std::cerr << "cannot read " << argv[1] << '\n';
    return 2;
  }
  try {
    Play(input);
  } catch (const std::exception& failure) {
    std::cerr << "korvan_py_scenarios: " << failure.what() << '\n';
    return 1;
  }
  return 0;
}
