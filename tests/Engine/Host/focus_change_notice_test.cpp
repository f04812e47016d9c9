// The host's focus-change notice: subscribers run in subscription order with the new state, and
// subscriptions changed by a running handler take effect as promised.
#include <gtest/gtest.h>

#include <string>

#include "Engine/Host/FocusChangeNotice.h"

namespace VORN::Engine::QVBridge {
namespace {

TEST(FocusChangeNotice, HandlersRunInOrderAndChangesDuringARunAreSafe) {
  FocusChangeNotice notice;
  std::string calls;
  FocusChangeNotice::Token b = 0, c = 0, self = 0;
  notice.Add([&](bool has) { calls += has ? "A1" : "A0"; });
  b = notice.Add([&](bool has) {
    calls += has ? "B1" : "B0";
    notice.Remove(c);  // a later handler removed now does not run
    notice.Add([&](bool) { calls += "N"; });  // one added now waits for the next notice
  });
  c = notice.Add([&](bool) { calls += "C"; });
  self = notice.Add([&](bool) {
    calls += "S";
    notice.Remove(self);  // removing itself while it runs
  });
  notice.Raise(false);
  EXPECT_EQ(calls, "A0B0S");
  calls.clear();
  notice.Remove(b);
  notice.Remove(b);  // twice: nothing
  notice.Remove(0);
  notice.Raise(true);
  EXPECT_EQ(calls, "A1N");
  EXPECT_EQ(notice.Count(), 2u);
}

}  // namespace
}  // namespace VORN::Engine::QVBridge
