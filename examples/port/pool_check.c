/* Checks the port template's memory pool, built with a pool of 256 bytes (32 granules): the
 * alignment of every block, refusals that leave the address alone, first fit and reuse, and the
 * releases it must refuse because they do not name a block with its length. */
#include <stdio.h>

#include "korvan_platform.h"
#include "korvan_port.h"

static int failures = 0;

static void expect(int condition, const char* what) {
  if (!condition) {
    printf("FAILED: %s\n", what);
    ++failures;
  }
}

int main(void) {
  ADDRESS a = 0;
  ADDRESS b = 0;
  ADDRESS c = 0;
  ADDRESS untouched = 12345U;

  expect(MemoryRequest(0U, &untouched) != 0U && untouched == 12345U, "a length of 0 is refused");
  expect(MemoryRequest(257U, &untouched) != 0U && untouched == 12345U,
         "more than the pool is refused");

  expect(MemoryRequest(1U, &a) == 0U, "1 byte is given");
  expect(a % 4U == 0U, "blocks are aligned as the library needs");
  expect(KorvanPortBytesInUse() == 8U, "1 byte takes one granule");
  expect(MemoryRequest(100U, &b) == 0U && b == a + 8U, "the next block follows the first");
  expect(MemoryRequest(100U, &c) == 0U && c == b + 104U, "100 bytes take 13 granules");
  expect(MemoryRequest(48U, &untouched) != 0U && untouched == 12345U,
         "a full pool refuses, 5 granules left");
  expect(MemoryRequest(40U, &untouched) == 0U, "the last 5 granules are given");
  expect(MemoryRelease(40U, untouched) == 0U, "and taken back");

  /* Releases that do not name a block the pool gave, with its length. */
  expect(MemoryRelease(96U, b) != 0U, "a release shorter than the block is refused");
  expect(MemoryRelease(112U, b) != 0U, "a release into the next block is refused");
  expect(MemoryRelease(100U, b + 8U) != 0U, "an address inside a block is refused");
  expect(MemoryRelease(100U, b + 1U) != 0U, "an address off the granules is refused");
  expect(MemoryRelease(8U, (ADDRESS)&failures) != 0U, "an address outside the pool is refused");
  expect(KorvanPortBytesInUse() == 8U + 104U + 104U, "refused releases change nothing");

  /* First fit: the hole left by b is reused; a larger block goes behind c. */
  expect(MemoryRelease(100U, b) == 0U, "b is released with its length");
  expect(MemoryRelease(100U, b) != 0U, "a second release of b is refused");
  expect(MemoryRequest(9U, &b) == 0U && b == a + 8U, "the lowest free run is reused");
  expect(MemoryRelease(9U, b) == 0U, "b again");
  expect(MemoryRelease(1U, a) == 0U && MemoryRelease(100U, c) == 0U, "everything released");
  expect(KorvanPortBytesInUse() == 0U, "the pool is empty again");
  expect(MemoryRequest(256U, &a) == 0U && MemoryRelease(256U, a) == 0U,
         "the whole pool is one block once empty");

  printf("port pool: %s\n", failures == 0 ? "all checks passed" : "checks failed");
  return failures == 0 ? 0 : 1;
}
