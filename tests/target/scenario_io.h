/*
 * The one output of the programs in this folder: a line of text, on the host to stdout, on a
 * Cortex-M target over semihosting (semihost.c).
 */
#ifndef KORVAN_SCENARIO_IO_H
#define KORVAN_SCENARIO_IO_H

#ifdef __cplusplus
extern "C" {
#endif

void ScenarioWrite(const char* text);

#ifdef __cplusplus
}
#endif

#endif /* KORVAN_SCENARIO_IO_H */
