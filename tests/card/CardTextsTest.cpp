// Texts of card and operation result codes and the card number.
#include <gtest/gtest.h>

#include "ScriptedCard.h"
#include "card/Client.h"
#include "common/Cp1251.h"
#include "common/Texts.h"

namespace rudiv::test {
namespace {

class LanguageTest : public ::testing::Test {
 protected:
  void TearDown() override { UiRussian = false; }
};

struct TextCase {
  std::uint16_t code;
  const char* ru;  // UTF-8
  const char* uk;
};

using CardResultTextTest = LanguageTest;

TEST_F(CardResultTextTest, BothLanguages) {
  const TextCase cases[] = {
      {0x1111, "Карта не отвечает", "Картка не відповідає"},
      {0xFF00, "Карта не распознана", "Картка не розпізнана"},
      {0xFF01, "Не платежная карта", "Не платіжна картка"},
      {0xFF02, "Ошибка обмена", "Помилка обміну"},
      {0xFF03, "Карта не содержит инструментов", "Картка не містить інструментів"},
      {0xFF08, "Восстановление невозможно", "Відновлення неможливе"},
      {0xFFFF, "Ошибка карты: 0xffff", "Помилка картки: 0xffff"},
      {0x63C3, "0x63c3: Неверный ПИН. Осталось попыток - 3",
       "0x63c3: Невірний ПІН. Лишилось спроб - 3"},
      {0x63C7, "0x63c7: Неверный ПИН. Осталось попыток - 7",
       "0x63c7: Невірний ПІН. Лишилось спроб - 7"},
      {0x63C0, "0x63c0: ПИН-код блокирован", "0x63c0: ПІН-код блокований"},
      {0x6983, "0x6983: ПИН-код блокирован", "0x6983: ПІН-код блокований"},
      {0x63C8, "Ошибка карты: 0x63c8", "Помилка картки: 0x63c8"},
      {0x9643, "0x9643: Нет прав доступа", "0x9643: Немає прав доступу"},
      {0x6A84, "0x6a84: В файле недостаточно памяти", "0x6a84: У файлi недостатньо пам'ятi"},
      {0x962B, "0x962b: Ошибка подписи", "0x962b: Помилка пiдпису"},
      {0x9641, "0x9641: Вашему банку отказано в платеже",
       "0x9641: Вашому банку відмовлено в платежі"},
      {0x6F00, "Ошибка карты: 0x6f00", "Помилка картки: 0x6f00"},
      {0x0000, "Ошибка карты: 0x0000", "Помилка картки: 0x0000"},
  };
  for (const TextCase& c : cases) {
    UiRussian = true;
    EXPECT_EQ(CardResultText(c.code), Utf8ToCp1251(c.ru)) << std::hex << c.code;
    UiRussian = false;
    EXPECT_EQ(CardResultText(c.code), Utf8ToCp1251(c.uk)) << std::hex << c.code;
  }
}

TEST_F(CardResultTextTest, ClientTextFollowsResultCode) {
  UiRussian = true;
  TClient client;
  client.ResultCode = 0x6A82;
  EXPECT_EQ(client.CardResultText(), Utf8ToCp1251("0x6a82: Файл не найден"));
}

using OperationResultTextTest = LanguageTest;

TEST_F(OperationResultTextTest, TableThenCardTexts) {
  const TextCase cases[] = {
      {0xFE01, "Превышен лимит операции", "Перевищений ліміт операції"},
      {0xFE02, "На карте мало средств", "На картці мало коштiв"},
      {0xFE04, "Срок действия карты истек", "Термін дії картки закінчився"},
      {0xFE0B, "В восстановлении платежа отказано", "У відновленні платежу відмовлено"},
      {0xFE0F, "В данный момент операция невозможна", "В даний момент операція неможлива"},
  };
  for (const TextCase& c : cases) {
    UiRussian = true;
    EXPECT_EQ(OperationResultText(c.code), Utf8ToCp1251(c.ru)) << std::hex << c.code;
    UiRussian = false;
    EXPECT_EQ(OperationResultText(c.code), Utf8ToCp1251(c.uk)) << std::hex << c.code;
  }
  // Codes outside the table are card result codes.
  for (std::uint16_t code : {0xFE0A, 0xFE00, 0xFE10, 0x6983, 0x1111}) {
    for (bool russian : {true, false}) {
      UiRussian = russian;
      EXPECT_EQ(OperationResultText(code), CardResultText(code)) << std::hex << code;
      EXPECT_FALSE(OperationResultText(code).empty());
    }
  }
}

struct NumberCase {
  const char* name;
  const char* numberFormat;
  const char* serial;
  const char* group;
  const char* text;
};

class CardNumberTextTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(CardNumberTextTest, DigitsAndLuhn) {
  const NumberCase& c = GetParam();
  EXPECT_EQ(CardNumberText(H(c.numberFormat), H(c.serial), H(c.group)), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CardNumberTextTest,
    ::testing::Values(NumberCase{"Type2", "02 00 00 01", "00 00 00 00 00 01", "00 00 00 00",
                                 "5900010000000000012"},
                      NumberCase{"Type2AtLimitKept", "02 00 00 01", "00 17 48 76 E8 00",
                                 "00 00 00 00", "5900011000000000003"},
                      NumberCase{"Type2Reduced", "02 00 00 01", "01 00 00 00 00 05", "00 00 00 00",
                                 "5900019000000000054"},
                      NumberCase{"Type2WideIssuer", "02 00 30 39", "00 1C BE 99 1A 14",
                                 "00 00 00 00", "59123459234567890125"},
                      NumberCase{"Type3", "03 00 01 02", "00 00 07 5B CD 15", "00 00 00 00",
                                 "9804025801234567897"},
                      NumberCase{"Type3Reduced", "03 00 01 02", "01 00 00 00 00 FF", "00 00 00 00",
                                 "9804025890000002551"},
                      NumberCase{"NoFormatUsesGroup", "00 00 00 00", "00 00 00 00 30 39",
                                 "00 12 34 00", "5946600000000123458"},
                      NumberCase{"OtherTypeLargeSerialKeeps19Digits", "07 00 00 00",
                                 "FF 00 00 00 00 FF", "00 00 01 00", "5900019000000002555"}),
    [](const auto& p) { return p.param.name; });

}  // namespace
}  // namespace rudiv::test
