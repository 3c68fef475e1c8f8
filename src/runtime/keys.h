#pragma once
#include <string>

#include "pc/keyboard.h"

struct Machine;

// The keyboard's statements: the keys as the game reads them, and its waits for them.

// The main loop's side of the wish to pause: true, once, when there is one; it is then gone and
// its taking noted in pauseTakenAt.
bool TakePauseWish(Machine& m);

void FlushKeys(Machine& m);
// The waiting key, or 0 and 0; it never waits.
Key PollKey(Machine& m);
// Sleeps to the next tick boundary or the next key, whichever comes first (at once when a key
// is waiting): a poll loop that found nothing to do would see nothing new before then.
void IdleForKey(Machine& m);
Key WaitKey(Machine& m);
void WaitAllowedKey(Machine& m, const std::string& allowed, std::string& result);
void ReadAnyKey(Machine& m);
void UpperCase(std::string& text);
