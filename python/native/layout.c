/* Prints every record's size and every field's offset and size as the C compiler lays them out,
 * for the Python front's tests to hold its ctypes structures against. Compiled as C: the layout
 * that counts is the one C programs see. */
#include <stddef.h>
#include <stdio.h>

#include "korvan.h"
#include "korvan_records.h"

#define KORVAN_DUMP_FIELD(field, type, count, role) \
  printf("field %s %zu %zu\n", #field, offsetof(R, field), sizeof(((R*)0)->field));
#define KORVAN_DUMP_RECORD(record)                      \
  {                                                     \
    typedef record R;                                   \
    printf("record %s %zu\n", #record, sizeof(record)); \
    KORVAN_RECORD(record, KORVAN_DUMP_FIELD)            \
  }
#define KORVAN_DUMP_BLOCK(block, variant, file) KORVAN_DUMP_RECORD(Korvan##block##Instance)

int main(void) {
  KORVAN_MEMBER_RECORDS(KORVAN_DUMP_RECORD)
  KORVAN_BLOCKS(KORVAN_DUMP_BLOCK)
  return 0;
}
