/*
 * Turns the facts gathered about the PC/SC context, the reader list and each reader's state and
 * connect attempt into one diagnosis: a trouble kind, the reader it concerns, the result code
 * behind it, and Russian and Ukrainian words for the cause and the remedy. Judge picks the single
 * reader that matters, and JudgeReader maps that reader's status, state bits and connect result to
 * a finer Finding. TroubleOf folds that Finding into a ReaderTrouble, and Describe looks its words
 * up in kFindingWords. DiagnosisExitStatus and DiagnosisText then turn the diagnosis into a
 * process exit status and printable text.
 */
#include "reader/ReaderDoctor.h"

#include <PCSC/winscard.h>

#include <optional>

#include "common/Numbers.h"
#include "reader/StdReader.h"

namespace rudiv {

namespace {

// pcsc-lite's codes as the reader keeps them (the 32-bit pattern).
constexpr std::int32_t Code(LONG code) {
  // Going through the unsigned 32-bit type keeps the bit pattern even where LONG is wider than 32
  // bits, so the constants compare equal to the results the reader stores.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(code));
}

// A reader with either bit set counts as not usable, both in Usable and in JudgeReader.
constexpr std::uint32_t kNotUsableStates = SCARD_STATE_UNKNOWN | SCARD_STATE_UNAVAILABLE;

// The finer finding behind a trouble: each has its own words.
enum class Finding {
  CardAnswers,
  WaitsForCard,
  ServiceMissing,
  ServiceSilent,
  AccessDenied,
  NoReader,
  WantedMissing,
  ReaderUnusable,
  ReaderBusy,
  CardMute,
  Other,
};

// Several findings share one trouble; the return after the switch is reached only for a value
// outside the enum.
ReaderTrouble TroubleOf(Finding finding) {
  switch (finding) {
    case Finding::CardAnswers:
    case Finding::WaitsForCard:
      return ReaderTrouble::None;
    case Finding::ServiceMissing:
    case Finding::ServiceSilent:
      return ReaderTrouble::ServiceDown;
    case Finding::AccessDenied:
      return ReaderTrouble::AccessDenied;
    case Finding::NoReader:
    case Finding::WantedMissing:
    case Finding::ReaderUnusable:
      return ReaderTrouble::NoReader;
    case Finding::ReaderBusy:
      return ReaderTrouble::ReaderBusy;
    case Finding::CardMute:
      return ReaderTrouble::CardMute;
    case Finding::Other:
      return ReaderTrouble::Other;
  }
  return ReaderTrouble::Other;
}

// Among readers none of which is usable, the finding told: the lower, the more it says.
int Rank(Finding finding) {
  switch (finding) {
    case Finding::AccessDenied:
      return 0;
    case Finding::ServiceMissing:
    case Finding::ServiceSilent:
      return 1;
    default:
      return 2;
  }
}

// reader is empty when the finding concerns the service rather than one reader; result stays 0
// when the finding comes from state bits rather than a failed call.
struct Verdict {
  Finding finding;
  std::string reader;
  std::int32_t result = 0;
};

bool IsServiceGone(std::int32_t result) {
  return result == Code(SCARD_E_NO_SERVICE) || result == Code(SCARD_E_SERVICE_STOPPED);
}

bool IsMuteCard(std::int32_t result) {
  return result == Code(SCARD_W_UNRESPONSIVE_CARD) || result == Code(SCARD_W_UNPOWERED_CARD) ||
         result == Code(SCARD_W_UNSUPPORTED_CARD) || result == Code(SCARD_E_PROTO_MISMATCH);
}

// A failure of the service itself, whichever call met it; nothing when it is not one.
std::optional<Finding> ServiceFailure(std::int32_t result, ServiceSocket socket) {
  // A forbidden socket or a security violation wins over every other code; socket facts count only
  // from Judge, since per-reader calls pass NotChecked.
  if (result == Code(SCARD_W_SECURITY_VIOLATION) || socket == ServiceSocket::Forbidden) {
    return Finding::AccessDenied;
  }
  if (socket == ServiceSocket::Missing || socket == ServiceSocket::Refused) {
    return Finding::ServiceMissing;
  }
  if (IsServiceGone(result)) return Finding::ServiceSilent;
  return std::nullopt;
}

// The checks run in a fixed order, so a reader flagged both exclusive and mute reports busy, and
// the connect result is looked at only once a card is present and a connect was tried.
Verdict JudgeReader(const ReaderFacts::Reader& reader) {
  if (reader.statusResult != 0) {
    if (auto failure = ServiceFailure(reader.statusResult, ServiceSocket::NotChecked)) {
      return {*failure, reader.name, reader.statusResult};
    }
    return {Finding::ReaderUnusable, reader.name, reader.statusResult};
  }
  const std::uint32_t state = reader.eventState;
  if ((state & kNotUsableStates) != 0) return {Finding::ReaderUnusable, reader.name};
  if ((state & SCARD_STATE_EXCLUSIVE) != 0) return {Finding::ReaderBusy, reader.name};
  if ((state & SCARD_STATE_MUTE) != 0) return {Finding::CardMute, reader.name};
  // A reader without a card, or one whose card was not yet connected, is healthy and waiting.
  if ((state & SCARD_STATE_PRESENT) == 0 || !reader.connectTried) {
    return {Finding::WaitsForCard, reader.name};
  }
  const std::int32_t result = reader.connectResult;
  if (result == 0) return {Finding::CardAnswers, reader.name};
  // The card went out between the two questions: the reader itself works.
  if (result == Code(SCARD_E_NO_SMARTCARD) || result == Code(SCARD_W_REMOVED_CARD)) {
    return {Finding::WaitsForCard, reader.name};
  }
  // Another program holding the card exclusively shows up here, when the state bits did not
  // already say so.
  if (result == Code(SCARD_E_SHARING_VIOLATION)) return {Finding::ReaderBusy, reader.name, result};
  if (IsMuteCard(result)) return {Finding::CardMute, reader.name, result};
  if (auto failure = ServiceFailure(result, ServiceSocket::NotChecked)) {
    return {*failure, reader.name, result};
  }
  return {Finding::Other, reader.name, result};
}

// Only the status call and the state bits count; the connect result plays no part in choosing a
// reader.
bool Usable(const ReaderFacts::Reader& reader) {
  return reader.statusResult == 0 && (reader.eventState & kNotUsableStates) == 0;
}

// A failed context or listing ends the judgement with no reader named; an empty listing is not a
// failure, because it falls through to the empty-readers case.
Verdict Judge(const ReaderFacts& facts) {
  if (facts.contextResult != 0) {
    if (auto failure = ServiceFailure(facts.contextResult, facts.socket)) {
      return {*failure, {}, facts.contextResult};
    }
    return {Finding::Other, {}, facts.contextResult};
  }
  if (facts.listResult != 0 && facts.listResult != Code(SCARD_E_NO_READERS_AVAILABLE)) {
    if (auto failure = ServiceFailure(facts.listResult, ServiceSocket::NotChecked)) {
      return {*failure, {}, facts.listResult};
    }
    return {Finding::Other, {}, facts.listResult};
  }
  if (facts.readers.empty()) {
    // The wanted name becomes the verdict's reader, so the %R of the WantedMissing words names it;
    // for NoReader it is empty.
    return {facts.wantedReader.empty() ? Finding::NoReader : Finding::WantedMissing,
            facts.wantedReader, facts.listResult};
  }

  // The reader the card watch would choose: the one of the settings when it is usable, else
  // the first usable one, or the only one when the settings name a reader that is missing.
  std::vector<const ReaderFacts::Reader*> usable;
  const ReaderFacts::Reader* wanted = nullptr;
  for (const auto& reader : facts.readers) {
    if (Usable(reader)) usable.push_back(&reader);
    if (!facts.wantedReader.empty() && reader.name == facts.wantedReader) wanted = &reader;
  }
  if (wanted != nullptr && Usable(*wanted)) return JudgeReader(*wanted);
  if (facts.wantedReader.empty() && !usable.empty()) return JudgeReader(*usable.front());
  // With the settings naming a missing reader "A" and only "B" usable, "B" is judged; with "B" and
  // "C" both usable, the next line reports "A" missing instead of guessing.
  if (usable.size() == 1) return JudgeReader(*usable.front());
  if (!usable.empty()) return {Finding::WantedMissing, facts.wantedReader};
  // No reader is usable: the one of the settings, else the one that says most.
  if (wanted != nullptr) return JudgeReader(*wanted);
  if (!facts.wantedReader.empty()) return {Finding::WantedMissing, facts.wantedReader};
  // worst is always set when dereferenced below, since the reader list was checked to be
  // non-empty.
  std::optional<Verdict> worst;
  for (const auto& reader : facts.readers) {
    Verdict verdict = JudgeReader(reader);
    if (!worst || Rank(verdict.finding) < Rank(worst->finding)) worst = verdict;
  }
  return *worst;
}

struct Words {
  const char* ru;
  const char* uk;
};

// Only the first %R is replaced: "«%R»" with reader X gives "«X»", and a text without %R comes
// back unchanged.
std::string Join(const Words& words, bool russian, const std::string& reader) {
  std::string text = russian ? words.ru : words.uk;
  const std::string::size_type at = text.find("%R");
  if (at != std::string::npos) text.replace(at, 2, reader);
  return text;
}

// The remedy texts hold no %R, which is why Describe passes no reader for them.
BilingualText Say(const Words& words, const std::string& reader = {}) {
  return Bilingual(Join(words, true, reader), Join(words, false, reader));
}

// What each finding says: why (%R stands for the reader's name), and what to do about it.
struct FindingWords {
  Finding finding;
  Words why;
  Words todo;
};

// One entry per Finding; the two findings that mean no trouble have empty remedies, which
// DiagnosisText leaves out.
constexpr FindingWords kFindingWords[] = {
    {Finding::CardAnswers,
     {"Считыватель «%R» работает, карта отвечает.", "Зчитувач «%R» працює, картка відповідає."},
     {"", ""}},
    {Finding::WaitsForCard,
     {"Считыватель «%R» работает и ждет карту.", "Зчитувач «%R» працює і чекає на картку."},
     {"", ""}},
    {Finding::ServiceMissing,
     {"Служба смарт-карт pcscd не запущена.", "Служба смарт-карток pcscd не запущена."},
     {"Установите пакет pcscd и запустите службу: sudo systemctl enable --now pcscd.socket",
      "Встановіть пакет pcscd і запустіть службу: sudo systemctl enable --now pcscd.socket"}},
    {Finding::ServiceSilent,
     {"Служба смарт-карт pcscd не отвечает.", "Служба смарт-карток pcscd не відповідає."},
     {"Перезапустите службу: sudo systemctl restart pcscd",
      "Перезапустіть службу: sudo systemctl restart pcscd"}},
    {Finding::AccessDenied,
     {"Система не разрешает этому пользователю работать со смарт-картами.",
      "Система не дозволяє цьому користувачеві працювати зі смарт-картками."},
     {"Обратитесь к администратору компьютера: правила polkit для pcscd должны разрешать "
      "доступ вашему сеансу.",
      "Зверніться до адміністратора комп'ютера: правила polkit для pcscd мають дозволяти "
      "доступ вашому сеансу."}},
    {Finding::NoReader,
     {"Считыватель карт не подключен.", "Зчитувач карток не підключено."},
     {"Подключите считыватель к компьютеру. Если он подключен, переподключите его; "
      "большинству считывателей нужен драйвер из пакета libccid.",
      "Підключіть зчитувач до комп'ютера. Якщо його підключено, перепідключіть його; "
      "більшості зчитувачів потрібен драйвер з пакета libccid."}},
    {Finding::WantedMissing,
     {"Считыватель «%R», выбранный в настройках, не подключен.",
      "Зчитувач «%R», вибраний у налаштуваннях, не підключено."},
     {"Подключите его или выберите другой считыватель в настройках.",
      "Підключіть його або виберіть інший зчитувач у налаштуваннях."}},
    {Finding::ReaderUnusable,
     {"Считыватель «%R» не работает.", "Зчитувач «%R» не працює."},
     {"Отключите его и подключите снова. Если не помогает, перезапустите службу: "
      "sudo systemctl restart pcscd",
      "Від'єднайте його і підключіть знову. Якщо не допомагає, перезапустіть службу: "
      "sudo systemctl restart pcscd"}},
    {Finding::ReaderBusy,
     {"Считыватель «%R» занят другой программой.", "Зчитувач «%R» зайнятий іншою програмою."},
     {"Закройте другие программы, которые работают с картой (другую копию терминала, "
      "программы подписи, банк-клиенты), или выньте карту и вставьте ее снова.",
      "Закрийте інші програми, що працюють з карткою (іншу копію термінала, програми "
      "підпису, банк-клієнти), або вийміть картку і вставте її знову."}},
    {Finding::CardMute,
     {"Карта в считывателе «%R» не отвечает.", "Картка у зчитувачі «%R» не відповідає."},
     {"Выньте карту и вставьте ее правильной стороной, контактной площадкой вперед, как "
      "показано на считывателе. Если не помогает, карта или считыватель неисправны.",
      "Вийміть картку і вставте її правильним боком, контактним майданчиком уперед, як "
      "показано на зчитувачі. Якщо не допомагає, картка або зчитувач несправні."}},
    {Finding::Other,
     {"Ошибка службы смарт-карт.", "Помилка служби смарт-карток."},
     {"Выньте карту, переподключите считыватель и перезапустите службу: "
      "sudo systemctl restart pcscd",
      "Вийміть картку, перепідключіть зчитувач і перезапустіть службу: "
      "sudo systemctl restart pcscd"}},
};

void Describe(const Verdict& verdict, ReaderDiagnosis& out) {
  for (const FindingWords& words : kFindingWords) {
    if (words.finding != verdict.finding) continue;
    out.why = Say(words.why, verdict.reader);
    out.todo = Say(words.todo);
    return;
  }
}

}  // namespace

// The three fields copied here plus the words from Describe make the whole diagnosis; the verdict
// itself is not kept.
ReaderDiagnosis DiagnoseReaders(const ReaderFacts& facts) {
  const Verdict verdict = Judge(facts);
  ReaderDiagnosis diagnosis;
  diagnosis.trouble = TroubleOf(verdict.finding);
  diagnosis.readerName = verdict.reader;
  diagnosis.result = verdict.result;
  Describe(verdict, diagnosis);
  return diagnosis;
}

// These values are the process exit statuses of the diagnosis; 2 is not produced, and the return
// after the switch covers values outside the enum.
int DiagnosisExitStatus(ReaderTrouble trouble) {
  switch (trouble) {
    case ReaderTrouble::None:
      return 0;
    case ReaderTrouble::Other:
      return 1;
    case ReaderTrouble::ServiceDown:
      return 3;
    case ReaderTrouble::NoReader:
      return 4;
    case ReaderTrouble::ReaderBusy:
      return 5;
    case ReaderTrouble::CardMute:
      return 6;
    case ReaderTrouble::AccessDenied:
      return 7;
  }
  return 1;
}

std::string DiagnosisText(const ReaderDiagnosis& diagnosis) {
  // The cause line is always written, followed by a newline.
  std::string text = PickLang(diagnosis.why) + "\n";
  const ShortText todo = PickLang(diagnosis.todo);
  if (!todo.empty()) text += todo + "\n";
  // A code line appears only when a call failed; the stored bit pattern is printed as upper-case
  // hex beside its text.
  if (diagnosis.result != 0) {
    text += "PC/SC: " + ReaderErrorText(diagnosis.result, 0) + " (0x" +
            UpperText(DWordToHex(static_cast<std::uint32_t>(diagnosis.result))) + ")\n";
  }
  return text;
}

}  // namespace rudiv
