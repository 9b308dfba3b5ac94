// The direct connection's pure rules: the advance exchange's security text
// and the connect dialog's checks.
#include <gtest/gtest.h>

#include "core/Identity.h"
#include "net/ConnToPc.h"
#include "net/NetworkMode.h"

namespace {

// Each plain text is encoded with MyEncrypt::EncodeStr and then checked against the expected
// random number and this side's fingerprint. It is accepted only when the random number matches
// and the fingerprint equals this side's own, where two empty fingerprints count as equal. Texts
// split into two parts or four parts are refused even when the random number and fingerprint
// match.
TEST(AdvanceExchange, TheSecurityTextIsAcceptedOnlyWithTheRandomNumberAndTheSameFingerprint) {
  const std::string fp = "0123456789ABCDEF0123456789ABCDEF";
  struct TCase {
    std::string plain;  // before encoding
    std::string random, own;
    bool accepted;
  };
  const TCase cases[] = {
      {AdvanceExchange::SecurityString("42", fp, "46000.5"), "42", fp, true},
      // Both switched off: "<Empty>" on the wire, empty on both sides.
      {AdvanceExchange::SecurityString("42", "", "46000.5"), "42", "", true},
      {AdvanceExchange::SecurityString("41", fp, "46000.5"), "42", fp, false},
      {AdvanceExchange::SecurityString("42", fp, "46000.5"), "42", "", false},
      {AdvanceExchange::SecurityString("42", "", "46000.5"), "42", fp, false},
      {AdvanceExchange::SecurityString("42", "OTHER", "46000.5"), "42", fp, false},
      {"42<Split>" + fp, "42", fp, false},  // two parts
      {"42<Split>" + fp + "<Split>1<Split>2", "42", fp, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(AdvanceExchange::AcceptSecurity(MyEncrypt::EncodeStr(c.plain), c.random, c.own),
              c.accepted)
        << c.plain << " / own " << c.own;
  // An empty fingerprint goes on the wire as "<Empty>" between the two "<Split>" separators, so
  // the text still has three parts: the random number, the fingerprint and the third value.
  EXPECT_EQ(AdvanceExchange::SecurityString("7", "", "1.5"), "7<Split><Empty><Split>1.5");
  // A text that EncodeStr did not produce is refused, even when this side's fingerprint is empty.
  EXPECT_FALSE(AdvanceExchange::AcceptSecurity("not hex at all", "42", ""));
}

TEST(ConnToPcInput, TheConnectDialogChecks) {
  // One message covers every port fault: zero, above 65535, a non-digit and an empty port.
  const std::string badPort = "Port number is incorrect. Please Input a number between 1 and 65535";
  struct TCase {
    const char *domain, *port, *error;
  };
  // An empty error string means the input passes. The bounds are inclusive, so 65535 passes while
  // 0 and 65536 fail.
  const TCase cases[] = {
      {"", "8585", "Please input Domain or Ip"}, {"office.example.org", "0", badPort.c_str()},
      {"10.0.0.2", "65536", badPort.c_str()},    {"10.0.0.2", "85a", badPort.c_str()},
      {"10.0.0.2", "", badPort.c_str()},         {"10.0.0.2", "8585", ""},
      {"office.example.org", "65535", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ConnToPcInputError(c.domain, c.port), c.error) << c.domain << ":" << c.port;
}

}  // namespace

namespace {

// Each case gives the connection type, its value, whether security is on, and the expected status
// bar text. "Group" and "ConnPc" put their value after a label, and security appends " ( Security
// )".
TEST(NetworkModeText, TheStatusBarShowsTheModeAndTheSecurityId) {
  struct TCase {
    const char *type, *value;
    bool security;
    const char* text;
  };
  const TCase cases[] = {
      {"Local", "", false, "局域网"},
      {"Local", "", true, "局域网 ( Security )"},
      {"Group", "team", false, "Group: team"},
      {"Group", "team", true, "Group: team ( Security )"},
      {"ConnPc", "office.example.org", false, "Connect: office.example.org"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ConnectionStatus::ModeText(c.type, c.value, c.security), c.text) << c.type;
}

}  // namespace
