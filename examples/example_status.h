/*
 * What every example does with the status codes it gets: each block's StatusCode is checked after
 * every call, and a code that differs from the last one seen is printed with its name, severity
 * and meaning, all from the status list of korvan_status.h.
 */
#ifndef KORVAN_EXAMPLE_STATUS_H
#define KORVAN_EXAMPLE_STATUS_H

#include <stdio.h>

#include "korvan.h"

typedef struct ExampleStatus {
  const char* block; /* shown in front of the code */
  DINT last;         /* the code seen last: printed once, not in every cycle */
} ExampleStatus;

/* Returns 0 when the block stopped with an error (Error TRUE, no cyclic work) or put out a code
 * the list does not hold, else 1. */
static inline int ExampleCheck(ExampleStatus* status, DINT code) {
  const KorvanSeverity severity = KorvanStatusSeverity(code);
  if (code != status->last) {
    status->last = code;
    if (code != KorvanStatusNone) {
      printf("%s: StatusCode 0x%08X %s, %s: %s\n", status->block, (unsigned)code,
             KorvanStatusName(code), KorvanSeverityText(severity), KorvanStatusText(code));
    }
  }
  return severity != KorvanSeverityError && severity != KorvanSeverityUnknown;
}

#endif /* KORVAN_EXAMPLE_STATUS_H */
