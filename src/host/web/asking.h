#pragma once
#include "pc/keyboard.h"

// Tells the page what the game waits for (KeyQuestion), each time that changes, so that its
// touch controls put the keys that answer it first and open the device's keyboard for typing.
void TellPageAsking(const Keyboard& keyboard);
