#pragma once
// Overwriting secrets (PIN digits, passwords) before their memory is let go, in a way the
// compiler may not drop as a dead store.
#include <cstddef>
#include <string>

namespace rudiv {

// Overwrites size bytes at data.
void WipeBytes(void* data, std::size_t size);

// Overwrites all of text's buffer, spare capacity included, and empties it.
void WipeText(std::string& text);

}  // namespace rudiv
