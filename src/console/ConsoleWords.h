#pragma once
// The console's own words (the screens bring theirs), in the interface language, UTF-8.
#include <string>

namespace rudiv::console {

struct Words {
  const char* ru;
  const char* uk;
};

// The word of the interface language.
std::string Say(const Words& words);

inline constexpr Words kKeys{"клавиши: ", "клавіші: "};
inline constexpr Words kPanel{"инструмент: ", "інструмент: "};
inline constexpr Words kStatus{"строка состояния: ", "рядок стану: "};
inline constexpr Words kTime{"время: ", "час: "};
inline constexpr Words kNoCountdown{"(время не отсчитывается)", "(час не відраховується)"};
inline constexpr Words kUnknownKey{"неизвестная клавиша (help — список): ",
                                   "невідома клавіша (help — перелік): "};
inline constexpr Words kNoItem{"(в этом списке нет пункта ", "(у цьому переліку немає пункту "};
inline constexpr Words kClosesLater{"(терминал закроется после окончания работы с картой)",
                                    "(термінал закриється після закінчення роботи з карткою)"};
inline constexpr Words kClosing{"завершение работы", "завершення роботи"};
inline constexpr Words kYesNo{"[да: y или s / нет: n или c]", "[так: y або s / ні: n або c]"};
inline constexpr Words kOkCancel{"[ок: s / отмена: c]", "[ок: s / скасування: c]"};
inline constexpr Words kOk{"[ок: s]", "[ок: s]"};
inline constexpr Words kServerWait{"ожидание сервера: ", "очікування сервера: "};
inline constexpr Words kSeconds{" с (c — прервать)", " с (c — перервати)"};
inline constexpr Words kReceipt{"== чек ==", "== чек =="};
inline constexpr Words kReceiptEnd{"== конец чека ==", "== кінець чека =="};
inline constexpr Words kReceiptFile{"чек сохранен: ", "чек збережено: "};
inline constexpr Words kReceiptNotSaved{"чек не сохранен", "чек не збережено"};
inline constexpr Words kStop{"команда: ", "команда: "};
inline constexpr Words kStopAnswer{"ответ: ", "відповідь: "};
inline constexpr Words kStopStatus{"слово состояния: ", "слово стану: "};
inline constexpr Words kStopChoices{
    "[s — продолжить, c — отменить, :answer БАЙТЫ и :status СЛОВО — изменить]",
    "[s — продовжити, c — скасувати, :answer БАЙТИ та :status СЛОВО — змінити]"};

// Every key word and script line, for help and --help.
std::string KeysHelp();

}  // namespace rudiv::console
