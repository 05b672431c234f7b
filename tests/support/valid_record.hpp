// A block's record started as the tests start a block of any kind: its valid parameter set from
// the fuzz harness's list, and the application's arrays it reads, written into the record by the
// field lists, so that a test can run over every block of the list.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/blocks.hpp"
#include "host/record_fields.hpp"
#include "korvan.h"

namespace korvan::test {

using host::FieldInfo;
using host::FieldRole;
using host::FieldType;

inline void WriteNumber(unsigned char* at, FieldType type, double value) {
  switch (type) {
    case FieldType::REAL: {
      const auto v = static_cast<REAL>(value);
      std::memcpy(at, &v, sizeof v);
      break;
    }
    case FieldType::DINT: {
      const auto v = static_cast<DINT>(value);
      std::memcpy(at, &v, sizeof v);
      break;
    }
    case FieldType::UINT: {
      const auto v = static_cast<UINT>(value);
      std::memcpy(at, &v, sizeof v);
      break;
    }
    case FieldType::UDINT: {
      const auto v = static_cast<UDINT>(value);
      std::memcpy(at, &v, sizeof v);
      break;
    }
    case FieldType::BOOL:
      *at = value != 0.0 ? 1 : 0;
      break;
    default:
      FAIL() << "no number of type " << static_cast<int>(type);
  }
}

inline void WriteNumber(unsigned char* record, const FieldInfo& field, std::size_t element,
                        double value) {
  WriteNumber(record + field.offset + element * (field.size / field.count), field.type, value);
}

// Every input and parameter 0 (addresses included), then the block's valid set, and Enable.
template <class Traits>
void WriteValidInputs(unsigned char* record) {
  const auto& fields = korvan::host::RecordInfo<typename Traits::Instance>::kFields;
  for (const FieldInfo& field : fields) {
    if (field.role == FieldRole::Input || field.role == FieldRole::Parameter) {
      std::memset(record + field.offset, 0, field.size);
    }
  }
  for (const korvan::fuzz::Setting& setting : Traits::kValid) {
    for (const FieldInfo& field : fields) {
      if (field.name == setting.name) {
        WriteNumber(record, field, setting.element, setting.value);
      }
    }
  }
  for (const FieldInfo& field : fields) {
    if (field.name == "Enable" || field.name == "Start") {
      WriteNumber(record, field, 0, 1.0);
    }
  }
}

// The application's arrays (the PWM schedule's demands and powers), each exactly as long as the
// block may read, and the records of other blocks it reads (the robust setting's tuners), each
// holding a finished run, shared by every record of a run.
template <class Traits>
class ApplicationArrays {
 public:
  explicit ApplicationArrays(const unsigned char* validRecord) {
    if constexpr (korvan::fuzz::kHasApplicationArrays<Traits>) {
      const std::size_t length = Traits::kExtras.applicationArrayLength(
          reinterpret_cast<const typename Traits::Instance*>(validRecord));
      for (const korvan::fuzz::ApplicationArray& array : Traits::kExtras.applicationArrays) {
        arrays_.emplace_back(new REAL[length]);
        for (std::size_t i = 0; i < length; ++i) {
          arrays_.back()[i] = array.initial;
        }
      }
    }
    for (const korvan::fuzz::ApplicationRecord& record : Traits::kExtras.applicationRecords) {
      records_.emplace_back(new unsigned char[record.size]());
      record.finished(records_.back().get());
    }
  }

  void Attach(unsigned char* record) const {
    if constexpr (korvan::fuzz::kHasApplicationArrays<Traits>) {
      std::size_t next = 0;
      for (const korvan::fuzz::ApplicationArray& array : Traits::kExtras.applicationArrays) {
        const auto address = reinterpret_cast<ADDRESS>(arrays_[next++].get());
        std::memcpy(record + array.offset, &address, sizeof address);
      }
    }
    std::size_t next = 0;
    for (const korvan::fuzz::ApplicationRecord& other : Traits::kExtras.applicationRecords) {
      const auto address = reinterpret_cast<ADDRESS>(records_[next++].get());
      std::memcpy(record + other.offset, &address, sizeof address);
    }
  }

 private:
  std::vector<std::unique_ptr<REAL[]>> arrays_;
  std::vector<std::unique_ptr<unsigned char[]>> records_;
};

}  // namespace korvan::test
