#pragma once
// User texts: the language choice, bilingual pairs, cp1251 case mapping, repeating and wrapping.
#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>

#include "common/ShortText.h"

namespace rudiv {

// The interface language: true picks Russian, false Ukrainian. False until the settings are
// loaded. Atomic only so that a text picked off the GUI thread is not a data race.
extern std::atomic<bool> UiRussian;

// A user text in both languages, Russian first (the order records and files keep).
struct BilingualText {
  ShortText ru;
  ShortText uk;

  bool operator==(const BilingualText&) const = default;
};

// A copy of ru when UiRussian is set, of uk otherwise.
ShortText PickLang(const ShortText& ru, const ShortText& uk);
ShortText PickLang(const BilingualText& text);

// Pairs written as UTF-8 literals in the source become cp1251 here and nowhere else.
BilingualText Bilingual(std::string_view ruUtf8, std::string_view ukUtf8);
// PickLang of the cp1251 forms of the two UTF-8 texts.
ShortText Lang(std::string_view ruUtf8, std::string_view ukUtf8);

// Windows cp1251 case mapping of every byte: Latin, Russian, Ukrainian (Ґ Є І Ї), Belarusian
// (Ў) and the Serbian and Macedonian letters; every other byte stays as it is.
std::string UpperText(std::string_view text);
std::string LowerText(std::string_view text);

// count copies of c.
std::string RepeatChar(char c, std::size_t count);

// Breaks text into lines of at most width characters, joined by CR LF. Lines end at the last
// blank that fits; a word longer than width stays whole; line breaks already in the text are
// kept as they stand and blanks after any break are dropped. The result is not cut.
std::string WrapText(std::string_view text, std::size_t width);

// The first capacity bytes of text (cp1251 is one byte a character, so no character is split).
ShortText CutShortText(std::string_view text, std::size_t capacity = kShortTextCapacity);

}  // namespace rudiv
