// The declarations of the library for any IEC 61131-3 runtime that binds an external C function
// block to its ST declaration by layout: one FUNCTION_BLOCK per block, the shared types, ADDRESS
// for 32- and 64-bit targets and the status codes.
#pragma once

#include <string>

#include "host/record_fields.hpp"

namespace korvan::iec {

// <file>.st: the block's sections, which follow its record field by field, and a placeholder
// body.
std::string BlockFile(const host::BlockInfo& block);
// korvan_types.st: the member records' structures.
std::string TypesFile();
// korvan_address_<bits>.st: ADDRESS for a target whose pointers have `bits` bits.
std::string AddressFile(int bits);
// korvan_status.st: the status codes as the members of one structure.
std::string StatusFile();

}  // namespace korvan::iec
