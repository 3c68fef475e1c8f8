#pragma once
#include <span>
#include <string>

// 16-bit mono PCM; false when the file cannot be written.
bool WriteWav(const std::string& path, std::span<const float> samples, int sampleRate);
