#include "settings/PasswordProtection.h"

#include "common/Numbers.h"
#include "common/Texts.h"
#include "crypto/Cryptos.h"

namespace rudiv {

std::string BuildPasswordKey(std::string_view keyBase16, std::string_view userName,
                             std::string_view programFile) {
  std::string key(keyBase16.substr(0, 16));
  key.resize(16, '\0');
  const std::string mix = UpperText(std::string(userName) + std::string(programFile));
  for (std::size_t k = 0; k < mix.size(); ++k)
    key[k % 16] = static_cast<char>(key[k % 16] ^ mix[k]);
  return key;
}

std::string ProtectPassword(std::string_view password, std::string_view key16) {
  if (password.empty()) return {};
  std::string frame(password);
  SealFrame(frame, key16);
  return HexText(frame);
}

ShortText UnprotectPassword(std::string_view stored, std::string_view key16) {
  std::string frame;
  if (stored.empty() || !ParseHex(stored, frame)) return {};
  if (!OpenFrame(frame, key16)) return {};
  return CutShortText(frame, kShortTextCapacity);
}

}  // namespace rudiv
