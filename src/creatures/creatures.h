#pragma once

struct Game;

// The timed steps, about once a second. The first also toggles the hazards.
void StepCreature1(Game& game);
void StepCreature2(Game& game);
