// Texts of server refusal codes in both languages.
#include <gtest/gtest.h>

#include <string>

#include "common/Cp1251.h"
#include "common/Texts.h"
#include "server/ResultTexts.h"

namespace rudiv {
namespace {

struct TextCase {
  std::uint32_t code;
  const char* ru;
  const char* uk;
};

class LanguageScope {
 public:
  explicit LanguageScope(bool russian) { UiRussian = russian; }
  ~LanguageScope() { UiRussian = false; }
};

template <typename TextOf, std::size_t N>
void ExpectBothLanguages(TextOf textOf, const TextCase (&cases)[N]) {
  for (const TextCase& c : cases) {
    for (bool russian : {true, false}) {
      LanguageScope language(russian);
      EXPECT_EQ(Cp1251ToUtf8(textOf(c.code)), russian ? c.ru : c.uk)
          << std::hex << c.code << (russian ? " ru" : " uk");
    }
  }
}

TEST(ServerResultText, TableAndDefault) {
  const TextCase cases[] = {
      {1, "Ошибка данных", "Помилка даних"},
      {103, "Сервер занят, повторите позже", "Сервер зайнятий, повторіть пізніше"},
      {0xFF04, "Сервер занят, повторите позже", "Сервер зайнятий, повторіть пізніше"},
      {0xFE08, "Банк-емитент не разрешен к обслуживанию", "Банк-емітент не обслуговується"},
      {7, "Ошибка при установлении защищенного соединения",
       "Помилка при встановленні захищеного з`єднання"},
      {0xFE04, "Срок действия карти истек", "Термін дії картки закінчився"},
      {0xFE0C, "Восстановление не требуется", "Відновлення не потребуеться"},
      // Whole 32-bit values: neither a sign-extended nor a truncated code matches.
      {0xFFFFFF04, "Внутренняя ошибка сервера", "Внутрішня помилка сервера"},
      {0x10067, "Внутренняя ошибка сервера", "Внутрішня помилка сервера"},
      {5, "Внутренняя ошибка сервера", "Внутрішня помилка сервера"},
      {0, "Внутренняя ошибка сервера", "Внутрішня помилка сервера"},
  };
  ExpectBothLanguages(ServerResultText, cases);
}

}  // namespace
}  // namespace rudiv
