#pragma once
// The long message texts of the online flows (UTF-8 source; "\r" breaks a message box line).
#include <string_view>

#include "common/ShortText.h"
#include "common/Texts.h"

namespace rudiv::flowtexts {

struct TextPair {
  std::string_view ru;
  std::string_view uk;
};

// The text of the current language, in cp1251.
inline ShortText Pick(const TextPair& pair) {
  return Lang(pair.ru, pair.uk);
}

// A text already in the current language, for both places of a message.
inline BilingualText Same(const ShortText& text) {
  return BilingualText{text, text};
}

inline BilingualText OperationCancelled() {
  return Bilingual("Операция отменена", "Операцiя відмінена");
}

// The server's terms or confirmed invoice name another amount than the order the user accepted.
inline BilingualText AmountsDiffer() {
  return Bilingual("Сумма платежа не совпадает с суммой заказа",
                   "Сума платежу не збігається з сумою замовлення");
}

inline constexpr TextPair kAdviceUntouched{
    "Ошибка произошла до начала выполнения операции картой. \r\rОстаток карты и/или состояние "
    "счета изменены не были. \rВосстановление операции невозможно и не нужно. ",
    "Помилка відбулася до початку виконання операції карткою. \r\rЗалишок картки та/або стан "
    "рахунку змiненi не були. \rВiдновлення операцiї неможливе та не потрiбне. "};
inline constexpr TextPair kAdviceChangingHead{
    "Операция была прервана до ее завершения, автоматическое восстановление провести не удалось! "
    "\r\rВНИМАНИЕ! \rВыполнение других финансовых операций с картой до успешного завершения "
    "процедуры восстановления \rможет сделать процедуру восстановления невозможной! \rПопробуйте "
    "провести операцию восстановления немного позже. \rСервер обеспечивает поддержку процедуры "
    "восстановления в течение ",
    "Операція була перервана до її закінчення, автоматичне відновлення провести не вдалося! "
    "\r\rУВАГА! \rВиконання інших фінансових операцій з карткою до успішного завершення процедури "
    "відновлення \rможє зробити процедуру відновлення неможливою! \rСпробуйте провести операцію "
    "відновлення трохи пізніше. \rСервер забезпечує підтримку процедури відновлення протягом "};
inline constexpr TextPair kAdviceChangingTail{" минут. ", " хвилин. "};
inline constexpr TextPair kAdviceCardDone{
    "Ошибка произошла после выполнения операции картой. \r\rВосстановление операции невозможно и "
    "не нужно. ",
    "Помилка відбулася після виконання операції карткою. \r\rВiдновлення операцiї неможливе та не "
    "потрiбне. "};
inline constexpr TextPair kOfferCaption{"Обнаружена незаконченная операция",
                                        "Виявлена незакінчена операція"};
inline constexpr TextPair kOfferHead{"Обнаружены данные незавершенной операции карты N",
                                     "Виявлено дані незакінченої операції картки N"};
inline constexpr TextPair kOfferTail{
    ". \r\rНеобходимо СРОЧНО провести процедуру восстановления! \rВыполнение других финансовых "
    "операций с картой до успешного завершения процедуры восстановления \rможет сделать процедуру "
    "восстановления невозможной! \r\rПровести операцию восстановления? ",
    ".\r\rНеобхідно ТЕРМІНОВО провести процедуру відновлення! \rВиконання інших фінансових "
    "операцій з карткою до успішного завершення процедури відновлення \rможє зробити процедуру "
    "відновлення неможливою! \r\rПровести операцію відновлення? "};
inline constexpr TextPair kRecoveryTryAgain{
    "Операция была прервана до ее завершения! \r\rПопробуйте провести операцию восстановления еще "
    "раз.",
    "Операція була перервана до її закінчення! \r\rСпробуйте провести операцію відновлення ще "
    "раз."};
inline constexpr TextPair kRecoveryCardDone{
    "Ошибка произошла после выполнения картой операции восстановления. \r\rДальнейшее "
    "восстановление операции не требуется. ",
    "Помилка відбулася після виконання карткою операції відновлення. \r\rПодальше вiдновлення "
    "операцiї не потрібне. "};
inline constexpr TextPair kRecoveryWindowOver{
    "Время для восстановления данной операции на сервере истекло! \r\rВосстановление операции в "
    "автоматическом режиме невозможно!",
    "Час для відновлення даної операції на сервері закінчився!\r\rВідновлення операції в "
    "автоматичному режимі неможливе!"};
inline constexpr TextPair kUnreadableRecordCaption{"Незаконченная операция",
                                                   "Незакінчена операція"};
inline constexpr TextPair kUnreadableRecordText{
    "Обнаружены данные незавершенной операции карты, но прочитать их не удалось. \r\r"
    "Восстановление невозможно, пока файл данных недоступен.",
    "Виявлено дані незакінченої операції картки, але прочитати їх не вдалося. \r\r"
    "Відновлення неможливе, доки файл даних недоступний."};
inline constexpr TextPair kRecordNotDeletedCaption{"Ошибка файла", "Помилка файлу"};
inline constexpr TextPair kRecordNotDeletedText{
    "Не удалось удалить данные завершенной операции карты. \rПри следующем чтении карты может "
    "быть предложено восстановление уже завершенной операции.",
    "Не вдалося видалити дані завершеної операції картки. \rПри наступному читанні картки може "
    "бути запропоноване відновлення вже завершеної операції."};

// Both forms of a pair, for the message routines that pick the language themselves.
inline BilingualText Both(const TextPair& pair) {
  return Bilingual(pair.ru, pair.uk);
}

}  // namespace rudiv::flowtexts
