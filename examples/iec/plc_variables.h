/* The variables of an iec2c program that korvan_plc_main.c can write to CSV: plc_variables.c, which
 * korvan-plc makes from iec2c's VARIABLES.csv, lists every elementary variable of the program's
 * instances and globals with its place in the C that iec2c writes. */
#ifndef PLC_VARIABLES_H
#define PLC_VARIABLES_H

#include <stddef.h>

typedef enum PlcType { kPlcBool, kPlcSigned, kPlcUnsigned, kPlcReal, kPlcLreal, kPlcTime } PlcType;

typedef struct PlcVariable {
  const char* path;       /* iec2c's: CONFIG0.RES0.MAIN.LAG.OUT */
  const char* name;       /* as the program spells it, from the program instance on: Main.Lag.Out */
  PlcType type;           /* how its bytes are read */
  unsigned char size;     /* bytes of an integer */
  unsigned char indirect; /* address holds the address of the value (externals, located) */
  const void* address;
} PlcVariable;

extern const PlcVariable kPlcVariables[];
extern const size_t kPlcVariableCount;

#endif
