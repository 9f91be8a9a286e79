#pragma once
// The books and the scenario as text for the admin interface: one record a line, blank-separated
// name=value fields, binary values in lower-case hexadecimal, texts in UTF-8. A field whose value
// may hold blanks (an exchange's outcome) comes last and runs to the end of the line.
#include <string>

#include "testserver/PaymentServer.h"

namespace rudiv::testserver {

std::string OperationsText(PaymentServer& server);
std::string AccountsText(PaymentServer& server);
std::string EntriesText(PaymentServer& server);
std::string NoticesText(PaymentServer& server);
std::string ExchangesText(PaymentServer& server);
// Settings, rules and faults as scenario text.
std::string ScenarioText(PaymentServer& server);

}  // namespace rudiv::testserver
