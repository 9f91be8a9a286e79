// Texts of card and operation result codes, and the card number.
#include <cstdint>
#include <string>
#include <string_view>

#include "card/Client.h"
#include "card/CommandBytes.h"
#include "common/Numbers.h"
#include "common/Texts.h"

namespace rudiv {

using namespace cardbytes;

namespace {

struct CodeText {
  std::uint16_t code;
  std::string_view ru;
  std::string_view uk;
};

// Our own codes: the text alone.
constexpr CodeText kOwnTexts[] = {
    {0x1111, "Карта не отвечает", "Картка не відповідає"},
    {0xFF00, "Карта не распознана", "Картка не розпізнана"},
    {0xFF01, "Не платежная карта", "Не платіжна картка"},
    {0xFF02, "Ошибка обмена", "Помилка обміну"},
    {0xFF03, "Карта не содержит инструментов", "Картка не містить інструментів"},
    {0xFF08, "Восстановление невозможно", "Відновлення неможливе"},
};

// Status words: "0x" + code + ": " + text.
constexpr CodeText kStatusTexts[] = {
    {0x63C0, "ПИН-код блокирован", "ПІН-код блокований"},
    {0x6983, "ПИН-код блокирован", "ПІН-код блокований"},
    {0x6900, "Команда не разрешена", "Команда не дозволена"},
    {0x6981, "Команда несовместима со структурой файла", "Команда несумiсна iз структурою файлу"},
    {0x6982, "Нет прав доступа", "Немає прав доступу"},
    {0x9643, "Нет прав доступа", "Немає прав доступу"},
    {0x6984, "Файл блокирован", "Файл блокований"},
    {0x6A81, "Функция не поддерживается", "Функцiя не пiдтримується"},
    {0x6A82, "Файл не найден", "Файл не знайдений"},
    {0x6A83, "Запись не найдена", "Запис не знайдений"},
    {0x6A84, "В файле недостаточно памяти", "У файлi недостатньо пам'ятi"},
    {0x6A88, "Указанные данные не найдены", "Вказанi данi не знайденi"},
    {0x9101, "Карта не разрешена к выполнению операции",
     "Картка не дозволена до виконання операції"},
    {0x9302, "Ошибка подписи (S2)", "Помилка пiдпису (S2)"},
    {0x9306, "Алгоритм не поддерживается", "Алгоритм не пiдтримується"},
    {0x9307, "Версия ключей не поддерживается", "Версiя ключiв не пiдтримується"},
    {0x9317, "Версия системных ключей не поддерживается",
     "Версiя системних ключiв не пiдтримується"},
    {0x9401, "Валюта не поддерживается", "Валюта не пiдтримується"},
    {0x9406, "Нет транзакции в журнале", "Немає транзакцiї у журналi"},
    {0x9408, "Ошибка журнала транзакции", "Помилка журналу транзакцiї"},
    {0x9580, "Состояние не соответствует", "Стан не вiдповiдає"},
    {0x9602, "Карточка еще не активна", "Картка ще не активна"},
    {0x9603, "Срок действия карточки истек", "Термiн дiї картки закiнчився"},
    {0x9604, "Не введен ПИН-код", "Не введено ПIН-код"},
    {0x9611, "Ошибка баланса", "Помилка балансу"},
    {0x9621, "Ошибка подписи (S1)", "Помилка пiдпису (S1)"},
    {0x9622, "Ошибка подписи (S3)", "Помилка пiдпису (S3)"},
    {0x9623, "Ошибка подписи (SV)", "Помилка пiдпису (SV)"},
    {0x9624, "Срок действия платежного инструмента истек",
     "Термiн дiї платiжного iнструменту закiнчився"},
    {0x962B, "Ошибка подписи", "Помилка пiдпису"},
    {0x9639, "Ошибка TRT - нет причин для восстановления",
     "Помилка TRT - немає причин для вiдновлення"},
    {0x9641, "Вашему банку отказано в платеже", "Вашому банку відмовлено в платежі"},
};

// Operation result codes: the text alone.
constexpr CodeText kOperationTexts[] = {
    {0xFE01, "Превышен лимит операции", "Перевищений ліміт операції"},
    {0xFE02, "На карте мало средств", "На картці мало коштiв"},
    {0xFE03, "На счете мало средств", "На рахунку мало коштiв"},
    {0xFE04, "Срок действия карты истек", "Термін дії картки закінчився"},
    {0xFE05, "Карта блокирована", "Картка заблокована"},
    {0xFE06, "Это не платежная карта RUDIV", "Це не платіжна картка RUDIV"},
    {0xFE07, "Карта пока не активна", "Картка поки не активна"},
    {0xFE08, "Банку отказано в платеже", "Банку відмовлено в платежі"},
    {0xFE09, "Требуется online-операция с банком", "Потрібна online-операція з банком"},
    {0xFE0B, "В восстановлении платежа отказано", "У відновленні платежу відмовлено"},
    {0xFE0C, "Восстановление платежа не требуется", "Відновлення платежу не потрібне"},
    {0xFE0D, "Карта не разрешена к выполнению операции",
     "Картка не дозволена до виконання операції"},
    {0xFE0E, "Ограниченная операция", "Обмежена операція"},
    {0xFE0F, "В данный момент операция невозможна", "В даний момент операція неможлива"},
};

}  // namespace

ShortText CardResultText(std::uint16_t code) {
  for (const CodeText& own : kOwnTexts) {
    if (own.code == code) return Lang(own.ru, own.uk);
  }
  const std::string prefix = "0x" + WordToHex(code) + ": ";
  for (const CodeText& status : kStatusTexts) {
    if (status.code == code) return CutShortText(prefix + Lang(status.ru, status.uk));
  }
  if (code >= 0x63C1 && code <= 0x63C7) {
    const std::string tries = IntToText(code & 7);
    return CutShortText(
        prefix + Lang("Неверный ПИН. Осталось попыток - ", "Невірний ПІН. Лишилось спроб - ") +
        tries);
  }
  return CutShortText(Lang("Ошибка карты: 0x", "Помилка картки: 0x") + WordToHex(code));
}

ShortText OperationResultText(std::uint16_t code) {
  for (const CodeText& operation : kOperationTexts) {
    if (operation.code == code) return Lang(operation.ru, operation.uk);
  }
  return CardResultText(code);
}

namespace {

// N with at least width digits, leading zeros added.
std::string Digits(std::uint64_t n, std::size_t width) {
  std::string text = std::to_string(n);
  if (text.size() < width) text.insert(0, width - text.size(), '0');
  return text;
}

std::uint64_t Number(std::string_view bytes) {
  std::uint64_t n = 0;
  for (char c : bytes) n = (n << 8) | static_cast<std::uint8_t>(c);
  return n;
}

// ISO/IEC 7812-1: doubling starts at the rightmost digit of the number without its check digit.
char LuhnDigit(std::string_view digits) {
  int sum = 0;
  bool doubled = true;
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    int d = *it - '0';
    if (doubled) {
      d *= 2;
      if (d > 9) d -= 9;
    }
    sum += d;
    doubled = !doubled;
  }
  return static_cast<char>('0' + (10 - sum % 10) % 10);
}

constexpr std::uint64_t kE5 = 100000ULL;
constexpr std::uint64_t kE6 = 1000000ULL;
constexpr std::uint64_t kE9 = 1000000000ULL;
constexpr std::uint64_t kE11 = 100000000000ULL;
constexpr std::uint64_t kE12 = 1000000000000ULL;

}  // namespace

ShortText CardNumberText(std::string_view numberFormat, std::string_view serial,
                         std::string_view group) {
  const std::uint8_t type = numberFormat.empty() ? 0 : static_cast<std::uint8_t>(numberFormat[0]);
  const std::uint64_t full = Number(serial.substr(0, 6));
  const std::uint64_t lower5 = Number(serial.substr(serial.size() > 5 ? serial.size() - 5 : 0, 5));
  std::uint64_t n = full;
  std::string text;
  if (type == 2) {
    if (n > kE11) n = lower5 % kE11 + 9 * kE11;
    text = "59" + Digits(Number(numberFormat.substr(1, 3)), 4) + Digits(n / kE6, 6) +
           Digits(n % kE6, 6);
  } else if (type == 3) {
    if (n > kE9) n = lower5 % kE9 + 9 * kE9;
    text = "9804" + Digits(Number(numberFormat.substr(1, 3)), 4) + Digits(n / kE5, 5) +
           Digits(n % kE5, 5);
  } else {
    // Reduced like type 2, so that the number keeps its 19 digits.
    if (n >= kE12) n = lower5 % kE11 + 9 * kE11;
    text = "59" + Digits(Number(group.substr(0, 3)), 4) + Digits(n / kE6, 6) + Digits(n % kE6, 6);
  }
  return text + LuhnDigit(text);
}

}  // namespace rudiv
