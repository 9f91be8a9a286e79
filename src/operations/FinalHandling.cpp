// The end of every operation, failed or not: the server is told of a failure on our side, the
// user sees the reason and what became of the money, an interrupted change is recovered at once
// while the card is still in, and the receipt is shown.
#include <algorithm>

#include "common/Numbers.h"
#include "common/Texts.h"
#include "operations/FlowTexts.h"
#include "operations/OnlineOperations.h"
#include "operations/RecoveryRecord.h"
#include "server/ResultTexts.h"

namespace rudiv {

// The note is shown first and the status line is cleared. Any phase but Finished or Blocked counts
// as failed: the failure is reported when the session asks for it, and advice follows except for a
// balance request. The receipt is shown last.
void OnlineOperations::FinalHandling() {
  const std::uint8_t kind = state_.OperationKind;
  if (!run_.note.empty()) terminal_.ShowResult(run_.note, run_.note, false);
  terminal_.SetStatus("", "", -1);

  const OperationPhase phase = run_.phase;
  if (phase != OperationPhase::Finished && phase != OperationPhase::Blocked) {
    if (Session().reportErrors) {
      const ShortText reason = OperationResultText(run_.cardResult);
      // notify is true, so the server also gets the notice code for the error class.
      ReportFailure(run_.errorClass, true, reason);
    }
    if (kind != kAccountBalanceRequest) AdviseAfterFailure();
  }

  // Settings can hide the receipt only for a finished balance request or loading; after a failure
  // it is always offered.
  bool show = true;
  if (phase == OperationPhase::Finished) {
    const TInit& settings = terminal_.Settings();
    if (kind == kAccountBalanceRequest) show = !settings.ReceiptNotShowAccount();
    if (kind == kLoadingFromAccount) show = !settings.ReceiptNotShowLoading();
  }
  ShowReceiptOf(kind, show);
}

// Each class shows its own texts. Transfer, ServerData and Amounts send kNoticeExchange, Card
// sends kNoticeCard with the card's reason in both languages, and File sends kNoticeFile. With
// notify false only the error is shown.
void OnlineOperations::ReportFailure(ErrorClass errorClass, bool notify,
                                     const ShortText& cardReason) {
  ServerSession& session = Session();
  const BilingualText exchangeError =
      Bilingual("Ошибка обмена с сервером", "Помилка обміну з сервером");
  const BilingualText interrupted = Bilingual("Операция прервана", "Операцiя перервана");
  const auto notice = [&](std::uint32_t code) {
    if (notify) transport_.SendFailureNotice(session, code, client_.StatusWord);
  };
  switch (errorClass) {
    case ErrorClass::Transfer:
      notice(kNoticeExchange);
      terminal_.ShowError(exchangeError,
                          Bilingual("Ошибка передачи данных", "Помилка передачи даних"));
      break;
    case ErrorClass::ServerData:
      notice(kNoticeExchange);
      terminal_.ShowError(exchangeError,
                          Bilingual("Неверные входные данные", "Невірні вхідні дані"));
      break;
    case ErrorClass::Card:
      notice(kNoticeCard);
      terminal_.ShowError(interrupted, BilingualText{cardReason, cardReason});
      break;
    case ErrorClass::File:
      notice(kNoticeFile);
      terminal_.ShowError(interrupted,
                          Bilingual("Ошибка файловой операции", "Помилка роботи з файлами"));
      break;
    case ErrorClass::Amounts:
      notice(kNoticeExchange);
      terminal_.ShowError(flowtexts::OperationCancelled(), flowtexts::AmountsDiffer());
      break;
  }
}

void OnlineOperations::AdviseAfterFailure() {
  using namespace flowtexts;
  const ShortText caption = Lang("Ошибка", "Помилка");
  switch (run_.phase) {
    case OperationPhase::Untouched:
      terminal_.AskBox(caption, Pick(kAdviceUntouched), kIconInformation, kButtonsOk);
      break;
    case OperationPhase::Changing: {
      RecoveryEnd end = RecoveryEnd::Nothing;
      // A recovery is tried at once while the card is in; when it succeeds no box is shown.
      if (CardInReader() && Recover(true, state_.OperationKind, run_.snapshot, &end)) break;
      // Refused, not needed or too late: the record is gone and there is nothing to try again.
      if (end == RecoveryEnd::NotRecoverable) break;
      // RecoveryWindow divided by 60 gives whole minutes, never fewer than kMinRecoveryMinutes;
      // 900, for example, gives 15 when the minimum is lower.
      const std::int32_t minutes = std::max(state_.RecoveryWindow / 60, kMinRecoveryMinutes);
      terminal_.AskBox(caption,
                       Pick(kAdviceChangingHead) + IntToText(minutes) + Pick(kAdviceChangingTail),
                       kIconError, kButtonsOk);
      break;
    }
    case OperationPhase::CardDone:
    case OperationPhase::Refused:
      terminal_.AskBox(caption, Pick(kAdviceCardDone), kIconInformation, kButtonsOk);
      break;
    // Finished and Blocked never arrive here, as FinalHandling calls this only for other phases.
    default:
      break;
  }
}

void OnlineOperations::ShowReceiptOf(std::uint8_t kind, bool show) {
  if (run_.receiptText.empty() || !show) return;
  std::string text = run_.receiptText;
  // The note goes on a new line, wrapped at 32 characters.
  if (!run_.note.empty()) text += "\r\n" + WrapText(run_.note, 32);
  // Kinds not listed below keep the card payment mode.
  ReceiptMode mode = ReceiptMode::CardPayment;
  switch (kind) {
    case kPaymentFromAccount:
      mode = ReceiptMode::AccountPayment;
      break;
    case kAccountBalanceRequest:
      mode = ReceiptMode::AccountBalance;
      break;
    case kLoadingFromAccount:
      mode = ReceiptMode::Loading;
      break;
    default:
      break;
  }
  // A viewer, when set, takes the text and mode. Without one only a saved receipt file is shown,
  // so a receipt with no file is not shown at all.
  if (viewer_) {
    viewer_(text, mode, run_.receiptFile);
  } else if (!run_.receiptFile.empty()) {
    terminal_.ShowReceipt(run_.receiptFile);
  }
}

}  // namespace rudiv
