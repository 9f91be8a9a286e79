#include "terminal/ReaderTest.h"

namespace rudiv {

std::vector<ReaderTestStep> StandardReaderTestSteps() {
  return {
      {// No card is no failure here: the service answered.
       [](ReaderPort& reader) { return reader.CardPresent() || reader.LastResult() == 0; },
       Bilingual("Обмен со считывателем: Ok", "Обмін зi зчитувачем: Ok"),
       Bilingual("Обмен со считывателем: ошибка", "Обмін зi зчитувачем: помилка")},
      {[](ReaderPort& reader) { return reader.CardPresent(); },
       Bilingual("Наличие карты в считывателе: Ok", "Наявність картки у зчитувачi: Ok"),
       Bilingual("Наличие карты в считывателе: не найдена",
                 "Наявність картки у зчитувачi: не знайдена")},
      {[](ReaderPort& reader) {
         std::string atr;
         return reader.Connect(atr);
       },
       Bilingual("Обмен с картой: Ok", "Обмін з карткою: Ok"),
       Bilingual("Обмен с картой: ошибка", "Обмін з карткою: помилка")},
  };
}

ReaderTestOutcome RunReaderTest(ReaderPort& own, ReaderPort& main, const std::string& name,
                                const std::function<void(std::int32_t ms)>& wait,
                                const std::vector<ReaderTestStep>& steps) {
  ReaderTestOutcome outcome;
  own.SetReader(name);
  if (!name.empty() && main.ReaderName() == name) {
    main.Disconnect();
    main.SetReader("");
    outcome.mainReleased = true;
  }
  if (wait) wait(100);
  for (const ReaderTestStep& step : steps) {
    const bool good = step.check(own);
    outcome.lines.push_back(good ? step.good : step.bad);
    if (!good) return outcome;
  }
  outcome.passed = true;
  return outcome;
}

}  // namespace rudiv
