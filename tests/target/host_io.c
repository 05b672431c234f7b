/* The scenario's output on the host. */
#include <stdio.h>

#include "scenario_io.h"

void ScenarioWrite(const char* text) { fputs(text, stdout); }
