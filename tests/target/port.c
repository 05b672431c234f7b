/* The port template as a target's project takes it: its settings defined before its source. On
 * the emulated target the port's reports go out over semihosting with the program's output. */
#include "scenario_io.h"

#define KORVAN_PORT_REPORT(text) ScenarioWrite("korvan port: " text "\n")

#include "korvan_port.c"
