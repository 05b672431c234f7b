/* Compiled as C99: an application names the codes, the limits and the version, and explains a
 * code it got, with nothing but the public header. */
#include <string.h>

#include "korvan_status.h"

int KorvanStatusCheckFromC(int32_t code, char* text, size_t size);

/* Writes "name severity: meaning" of the code into text; returns a number that encodes what a C
 * program can branch on: 1 error, 2 warning, 3 information, 4 none, 0 unknown. */
int KorvanStatusCheckFromC(int32_t code, char* text, size_t size) {
  const KorvanSeverity severity = KorvanStatusSeverity(code);
  size_t used = 0;
  const char* const parts[] = {KorvanStatusName(code), " ", KorvanSeverityText(severity), ": ",
                               KorvanStatusText(code)};
  for (size_t i = 0; i < sizeof parts / sizeof parts[0]; ++i) {
    const size_t length = strlen(parts[i]);
    if (used + length + 1 > size) {
      return -1;
    }
    memcpy(text + used, parts[i], length);
    used += length;
  }
  text[used] = '\0';
  switch (code) {
    case KorvanErrStepInvalid:
    case KorvanErrChannelCount:
      return KORVAN_MAX_CHANNELS == 500 && KORVAN_VERSION >= 200 ? 1 : -2;
    case KorvanWarnRecordLocked:
      return 2;
    case KorvanInfoTuningAborted:
      return 3;
    case KorvanStatusNone:
      return 4;
    default:
      return severity == KorvanSeverityUnknown ? 0 : -3;
  }
}
