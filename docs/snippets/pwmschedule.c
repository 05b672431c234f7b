/* Eight heating zones on one supply: each zone's demand in %, no more than 6 kW on average. The
 * record must be zero-filled before the first call: it holds the addresses of the channel tables
 * the block obtains from the platform. */
#include <stdio.h>
#include <string.h>

#include "korvan.h"

#define ZONES 8

static KorvanPWMScheduleInstance zones;
static REAL demand[ZONES]; /* %, written by the application */
static REAL power[ZONES];  /* kW of each zone's heater */

void zones_init(void) {
  int zone;
  memset(&zones, 0, sizeof zones);
  for (zone = 0; zone < ZONES; ++zone) {
    power[zone] = 1.5F;
  }
  zones.Period = 1.0F; /* s, common to all zones */
  zones.NumberOfChannels = ZONES;
  zones.DutyCycleAddress = (ADDRESS)demand; /* the arrays are exchanged by address */
  zones.PowerAddress = (ADDRESS)power;
  zones.MaxPower = 6.0F;
  zones.EnablePowerLimitation = 1; /* its rising edge takes MaxPower and the powers */
  zones.Enable = 1;
}

/* Once per task cycle: writes each zone's relay. */
void zones_cycle(BOOL relay[ZONES]) {
  int zone;
  const BOOL* out;
  KorvanPWMSchedule(&zones);
  if (zones.Error) {
    printf("KorvanPWMSchedule: %s\n", KorvanStatusText(zones.StatusCode));
    return;
  }
  out = (const BOOL*)zones.PulseOutAddress; /* the block's own array, 0 until it runs */
  for (zone = 0; zone < ZONES; ++zone) {
    relay[zone] = out != NULL && out[zone];
  }
}
