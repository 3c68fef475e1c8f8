#pragma once

struct Clock;

// The PC's clock was set to the real time of day and date when it was switched on.
void SetRealStart(Clock& clock);
