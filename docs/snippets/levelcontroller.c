/* A tank temperature held by a heater and a cooler: heat below 55, cool above 65, neither in
 * between, with 2 degrees of hysteresis on each side. */
#include <stdio.h>
#include <string.h>

#include "korvan.h"

static KorvanLevelControllerInstance climate;

void climate_init(void) {
  memset(&climate, 0, sizeof climate);
  climate.OutLevel1 = -1.0F; /* level 1, above Level1On: cool */
  climate.OutLevel2 = 0.0F;  /* level 2, the middle and the start: neither */
  climate.OutLevel3 = 1.0F;  /* level 3, below Level3On: heat */
  climate.Level1On = 65.0F;
  climate.Level1Off = 63.0F;
  climate.Level3Off = 57.0F;
  climate.Level3On = 55.0F;
  climate.Enable = 1;
}

/* Once per task cycle: -1 cool, 0 neither, +1 heat. */
REAL climate_cycle(REAL temperature) {
  climate.In = temperature;
  KorvanLevelController(&climate);
  if (climate.Error) {
    printf("KorvanLevelController: %s\n", KorvanStatusText(climate.StatusCode));
  }
  return climate.Out;
}
