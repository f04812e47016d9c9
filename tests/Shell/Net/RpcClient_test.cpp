// The RPC client against doubles of its transports on a stepped clock: addresses and key
// escaping, the envelope read back by the schema compiler, the transport rule, budgets, the one
// retry and the grace second, reply failures, the latency report and the plain-HTTP refusal.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/codec/Streams.h"
#include "platform/analytics/EventLogger.h"
#include "tests/Shell/Net/RpcTesting.h"

namespace VORN {
namespace {

using BrackMoor::RuntimePlatform;
using BrackMoor::Rpc::KeepAliveAddress;
using BrackMoor::Rpc::RpcClient;
using BrackMoor::Rpc::RpcTransportResult;
using Testing::CallResult;
using Testing::ReplyEnvelope;

class RpcClientTest : public ::testing::Test, public Testing::RpcFixture {};

std::string GunzipMessage(const std::string& bytes) {
  try {
    Platform::Codec::Gunzip(bytes);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "no failure";
}

TEST_F(RpcClientTest, BuildsTheFullAddressAndThePathFormWithTheKeyEscaped) {
  RpcClient client("https://game.example/api", Environment());
  struct Case {
    std::string key;
    std::string escaped;
  };
  const Case cases[] = {
      {"account/guest", "account%2Fguest"},
      {"/echo", "%2Fecho"},
      {"a-b_c.d~e", "a-b_c.d~e"},
      {"\xC3\xA4 x&y=z", "%C3%A4%20x%26y%3Dz"},  // UTF-8 bytes and the query's own delimiters
      {std::string("\xFF\x00", 2), "%FF%00"},    // bytes that are no UTF-8 at all
  };
  for (const Case& c : cases) {
    EXPECT_EQ(client.FullAddress(c.key), "https://game.example/api/rpc?platform=LinuxPlayer&version=2.5.0&key=" + c.escaped);
    EXPECT_EQ(client.PathForm(c.key), "/rpc?platform=LinuxPlayer&version=2.5.0&key=" + c.escaped);
  }
}

TEST_F(RpcClientTest, TheAddressRuleGivesAKeepAliveConnectionOnlyToPlainHttp) {
  struct Case {
    std::string server;
    bool connection;
    std::string host;
    std::uint16_t port;
  };
  const Case cases[] = {
      {"http://game.local:8080/some/path", true, "game.local", 8080},
      {"http://game.local", true, "game.local", 80},
      {"https://game.local:8443/", false, "", 0},
      {"HTTP://game.local/", false, "", 0},  // the scheme test is case-sensitive
      {"http://game.local:99999/", false, "", 0},
  };
  for (const Case& c : cases) {
    connections.clear();
    RpcClient client(c.server, Environment());
    EXPECT_EQ(client.HasHttpConnection(), c.connection) << c.server;
    if (!c.connection) {
      EXPECT_TRUE(connections.empty()) << c.server;
      continue;
    }
    ASSERT_EQ(connections.size(), 1u);
    EXPECT_EQ(connections[0].host, c.host);
    EXPECT_EQ(connections[0].port, c.port);
    EXPECT_EQ(KeepAliveAddress(c.server)->port, c.port);
  }

  // The keep-alive road posts the path form at the root of the host, whatever path the address has.
  connections.clear();
  RpcClient client("http://game.local:8080/some/path", Environment());
  CallResult result;
  client.CallBinaryWithPublicKey("ping/me", "x", IntoPlain(result));
  ASSERT_EQ(connections[0].connection->posts.size(), 1u);
  EXPECT_EQ(connections[0].connection->posts[0].path, "/rpc?platform=LinuxPlayer&version=2.5.0&key=ping%2Fme");

  // A new server disposes the old connection, failing what it held.
  client.SetServer("https://game.local/");
  EXPECT_FALSE(client.HasHttpConnection());
  EXPECT_EQ(connections[0].connection->resets, 1);
  Frame();
  EXPECT_TRUE(result.called);
  EXPECT_EQ(result.code, RpcClient::ErrorCodeNetworkFailure);
}

TEST_F(RpcClientTest, TheEnvelopeWithoutCacheKeyReadsBackThroughTheSchemaCompiler) {
  RpcClient client("https://game.example/", Environment());
  client.SetAccessToken(std::string("\x01\x02tok", 5));
  const std::string envelope = client.BuildEnvelope("profile/save", "hello", "", true);
  // All four strings are on the wire, the empty cache key too (field 21: AA 01, length 0).
  EXPECT_NE(envelope.find(std::string("\xAA\x01\x00", 3)), std::string::npos);

  const std::filesystem::path file = std::filesystem::temp_directory_path() / ("vorn_rpc_envelope_" + std::to_string(::getpid()));
  std::ofstream(file, std::ios::binary) << envelope;
  const std::string command = std::string(VORN_PROTOC) + " --proto_path=" + VORN_PROTO_ROOT +
                              " --decode=vorn.server.proto.RpcRequest vorn/server/rpc.proto < " + file.string();
  std::string decoded;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[512];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) decoded.append(buffer, n);
    EXPECT_EQ(::pclose(pipe), 0) << command;
  }
  std::filesystem::remove(file);
  EXPECT_NE(decoded.find("access_token_request {"), std::string::npos) << decoded;
  EXPECT_NE(decoded.find("access_token: \"\\001\\002tok\""), std::string::npos) << decoded;
  EXPECT_NE(decoded.find("path: \"/profile/save\""), std::string::npos) << decoded;
  EXPECT_NE(decoded.find("version: \"2.5.0\""), std::string::npos) << decoded;
  EXPECT_NE(decoded.find("platform: \"LinuxPlayer\""), std::string::npos) << decoded;
  EXPECT_NE(decoded.find("res_version: \"res-7\""), std::string::npos) << decoded;
  EXPECT_NE(decoded.find("cache_key: \"\""), std::string::npos) << decoded;
  EXPECT_EQ(decoded.find("plain_request"), std::string::npos) << decoded;

  vorn::server::proto::RpcRequest request;
  ASSERT_TRUE(request.ParseFromString(client.BuildEnvelope("/already", "data", "c1", false)));
  EXPECT_EQ(request.plain_request().path(), "/already");
  EXPECT_EQ(Platform::Codec::Gunzip(request.plain_request().payload()), "data");
  EXPECT_EQ(request.cache_key(), "c1");
}

TEST_F(RpcClientTest, ATokenCallBeforeAnyTokenFailsAtOnceAndSendsNothing) {
  RpcClient client("http://127.0.0.1:9/", Environment());
  CallResult result;
  client.CallBinary("profile/load", "", Into(result));
  EXPECT_TRUE(result.called);  // before the call returned
  EXPECT_EQ(result.code, RpcClient::ErrorCodeNoAccessToken);
  EXPECT_EQ(result.message, "No access token.");
  EXPECT_FALSE(result.reply);
  EXPECT_TRUE(connections[0].connection->posts.empty());
  EXPECT_EQ(client.GetPendingRequests(), 0);

  // The plain form needs none; an empty token counts as set.
  CallResult plain;
  client.CallBinaryWithPublicKey("time", "", IntoPlain(plain));
  client.SetAccessToken("");
  CallResult token;
  client.CallBinary("profile/load", "", Into(token));
  EXPECT_FALSE(plain.called);
  EXPECT_FALSE(token.called);
  EXPECT_EQ(connections[0].connection->posts.size(), 2u);
  EXPECT_EQ(client.GetPendingRequests(), 2);
}

TEST_F(RpcClientTest, TheTransportRuleTakesEachRoadByItsSwitches) {
  // A loopback port nothing listens on: each road fails in its own words.
  struct Case {
    const char* name;
    std::string server;
    RuntimePlatform platform;
    bool useWebRequest, disableAndroid, disableConnection;
    const char* road;  // "keep-alive", "web", "client" or "android"
  };
  const Case cases[] = {
      {"plain http", "http://127.0.0.1:1/", RuntimePlatform::LinuxPlayer, true, false, false, "keep-alive"},
      {"keep-alive off", "http://127.0.0.1:1/", RuntimePlatform::LinuxPlayer, false, false, true, "client"},
      {"keep-alive off, web", "http://127.0.0.1:1/", RuntimePlatform::LinuxPlayer, true, false, true, "web"},
      {"https", "https://127.0.0.1:1/", RuntimePlatform::LinuxPlayer, false, false, false, "client"},
      {"https, web", "https://127.0.0.1:1/", RuntimePlatform::Android, true, false, false, "web"},
      {"android", "https://127.0.0.1:1/", RuntimePlatform::Android, false, false, false, "android"},
      {"android off", "https://127.0.0.1:1/", RuntimePlatform::Android, false, true, false, "client"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BrackMoor::Application::SetPlatformForTests(c.platform);
    RpcClient::UseVivideWebRequest = c.useWebRequest;
    RpcClient::DisableAndroidHttpClient = c.disableAndroid;
    RpcClient::DisableHttpConnection = c.disableConnection;
    connections.clear();
    plugin->uris.clear();
    plugin->result = BrackMoor::Rpc::AndroidHttpPlugin::PostResult{77, std::nullopt, "plug-in says no"};
    RpcClient client(c.server, Environment());
    CallResult result;
    client.CallBinaryWithPublicKey("k", "", IntoPlain(result));
    const std::string road = c.road;
    const bool posted = !connections.empty() && !connections[0].connection->posts.empty();
    EXPECT_EQ(posted, road == "keep-alive");
    EXPECT_EQ(plugin->uris.size(), road == "android" ? 1u : 0u);
    if (road == "keep-alive") continue;
    for (int i = 0; i < 2000 && !result.called; ++i) {
      Frame();
      if (!result.called) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(result.called);
    if (road == "android") {
      EXPECT_EQ(result.code, 77);  // the plug-in's own code, handed on
      EXPECT_EQ(result.message, "plug-in says no");
      EXPECT_EQ(plugin->uris[0], client.FullAddress("k"));
    } else {
      EXPECT_EQ(result.code, RpcClient::ErrorCodeNetworkFailure);
      ASSERT_TRUE(result.message);
      const bool clientWords = result.message->rfind("Http post failed due to ", 0) == 0;
      EXPECT_EQ(clientWords, road == "client") << *result.message;
    }
  }
}

TEST_F(RpcClientTest, TheKeepAliveRoadCountsOnly200AsSuccess) {
  RpcClient client("http://127.0.0.1:9/", Environment());
  Testing::FakeConnection& connection = *connections[0].connection;
  CallResult ok, noContent;
  client.CallBinaryWithPublicKey("echo", "a", IntoPlain(ok));
  client.CallBinaryWithPublicKey("echo", "b", IntoPlain(noContent));
  connection.Answer({0, 200, ReplyEnvelope(Platform::Codec::Gzip(std::string("r\0s", 3))), {}});
  connection.Answer({0, 204, {}, {}});
  Frame();
  EXPECT_EQ(ok.code, 0);
  EXPECT_EQ(ok.reply, std::string("r\0s", 3));
  EXPECT_FALSE(ok.message);
  EXPECT_EQ(noContent.code, 10204);
  EXPECT_EQ(noContent.message, "Http failed with status code 204");
  EXPECT_FALSE(noContent.reply);
}

TEST_F(RpcClientTest, AReplyThatIsNotGzipOrNoEnvelopeBecomes10500) {
  RpcClient client("http://127.0.0.1:9/", Environment());
  client.SetAccessToken("t");
  Testing::FakeConnection& connection = *connections[0].connection;
  CallResult token, plain, garbage;
  client.CallBinary("echo", "", Into(token));
  client.CallBinaryWithPublicKey("echo", "", IntoPlain(plain));
  client.CallBinaryWithPublicKey("echo", "", IntoPlain(garbage));
  connection.Answer({0, 200, ReplyEnvelope("not gzip"), {}});
  connection.Answer({0, 200, ReplyEnvelope("not gzip"), {}});
  connection.Answer({0, 200, std::string("\x0a\x7f\xff", 3), {}});
  Frame();
  const std::string why = GunzipMessage("not gzip");
  EXPECT_EQ(token.code, 10500);
  EXPECT_EQ(token.message, "Failed to parse response of echo due to " + why);
  EXPECT_EQ(plain.message, "Failed to parse response of echo due to " + why + ".");
  EXPECT_EQ(garbage.code, 10500);
  EXPECT_FALSE(garbage.reply);

  // A payload that inflates past 64 MiB is refused the same way, without holding it all.
  CallResult bomb;
  client.CallBinary("echo", "", Into(bomb));
  connection.Answer({0, 200, ReplyEnvelope(Platform::Codec::Gzip(std::string((std::size_t{64} << 20) + 1, '\0'))), {}});
  Frame();
  EXPECT_EQ(bomb.code, 10500);
}

TEST_F(RpcClientTest, BudgetsTheOneRetryAndTheGraceSecondOnASteppedClock) {
  RpcClient client("http://127.0.0.1:9/", Environment());
  Testing::FakeConnection& connection = *connections[0].connection;
  delta = 0.5f;

  // A failure with more than 1 s left is tried once more, then reported.
  CallResult twice;
  client.CallBinaryWithPublicKey("k", "", IntoPlain(twice));
  Frames(4);  // 2 s spent
  connection.Answer({7, 0, {}, "boom"});
  Frame();
  EXPECT_EQ(connection.posts.size(), 2u);
  EXPECT_FALSE(twice.called);
  connection.Answer({7, 0, {}, "boom again"});
  Frame();
  EXPECT_EQ(twice.code, RpcClient::ErrorCodeNetworkFailure);
  EXPECT_EQ(twice.message, "Http request failed (7): boom again");
  EXPECT_EQ(connection.posts.size(), 2u);

  // With 1 s or less left there is no retry.
  connection.posts.clear();
  CallResult late;
  client.CallBinaryWithPublicKey("k", "", IntoPlain(late));
  Frames(18);  // 9 s spent
  connection.Answer({7, 0, {}, "late"});
  Frame();
  EXPECT_EQ(connection.posts.size(), 1u);
  EXPECT_EQ(late.message, "Http request failed (7): late");

  // Out of budget: the connection is reset, which fails what it holds; no retry without budget.
  connection.posts.clear();
  CallResult first, second;
  client.CallBinaryWithPublicKey("a", "", IntoPlain(first));
  Frames(10);  // 5 s
  client.CallBinaryWithPublicKey("b", "", IntoPlain(second));
  Frames(9);
  EXPECT_EQ(connection.resets, 0);
  Frames(2);  // the first call's 10 s are over
  EXPECT_EQ(connection.resets, 1);
  Frame();
  EXPECT_EQ(first.message, "Http request failed (5): reset");
  // The second call lost its post to the same reset, had 5 s left and posted again.
  EXPECT_FALSE(second.called);
  ASSERT_EQ(connection.posts.size(), 3u);
  EXPECT_EQ(connection.posts[2].path, client.PathForm("b"));
  connection.Answer({0, 200, ReplyEnvelope(Platform::Codec::Gzip("late but fine")), {}});
  Frame();
  EXPECT_EQ(second.code, 0);
  EXPECT_EQ(second.reply, "late but fine");

  // A connection whose reset does not answer: the grace second runs out too.
  connection.resetFails = false;
  CallResult stuck;
  client.CallBinaryWithPublicKey("s", "", IntoPlain(stuck));
  Frames(20);  // the 10 s budget
  EXPECT_FALSE(stuck.called);
  Frame();  // reset, then the grace second
  EXPECT_EQ(connection.resets, 2);
  EXPECT_FALSE(stuck.called);
  Frame();
  EXPECT_TRUE(stuck.called);
  EXPECT_EQ(stuck.code, RpcClient::ErrorCodeNetworkFailure);
  EXPECT_EQ(stuck.message, "Http request doesn't finish in time");
  EXPECT_EQ(client.GetPendingRequests(), 0);

  // A call already running keeps the budget it started with.
  connection.held.clear();
  CallResult kept;
  client.CallBinaryWithPublicKey("k", "", IntoPlain(kept));
  client.SetTimeout(1);
  Frames(10);
  EXPECT_FALSE(kept.called);
}

TEST_F(RpcClientTest, TheAndroidPlugInIsPolledEachFrameCancelledAndGivenAGraceSecond) {
  BrackMoor::Application::SetPlatformForTests(RuntimePlatform::Android);
  RpcClient client("https://game.example/", Environment());
  client.SetTimeout(2);
  delta = 0.5f;
  CallResult result;
  client.CallBinaryWithPublicKey("k", "", IntoPlain(result));
  EXPECT_EQ(plugin->timeouts, std::vector<int>{2});
  EXPECT_EQ(plugin->polls, 1);  // at once
  Frames(3);
  EXPECT_EQ(plugin->polls, 4);
  EXPECT_TRUE(plugin->cancelled.empty());
  Frame();  // 2 s spent: cancelled, one more second of polling
  EXPECT_EQ(plugin->cancelled, std::vector<int>{1});
  Frame();
  EXPECT_FALSE(result.called);
  Frame();
  EXPECT_EQ(result.code, RpcClient::ErrorCodeNetworkFailure);
  EXPECT_EQ(result.message, "Java http client doesn't finish in time.");

  // A result arriving later completes the call, with its bytes.
  CallResult answered;
  client.CallBinaryWithPublicKey("k", "", IntoPlain(answered));
  Frame();
  plugin->result = BrackMoor::Rpc::AndroidHttpPlugin::PostResult{0, ReplyEnvelope(Platform::Codec::Gzip("hi")), ""};
  Frame();
  EXPECT_EQ(answered.code, 0);
  EXPECT_EQ(answered.reply, "hi");
}

TEST_F(RpcClientTest, TheLatencyReportAveragesPerKeyAndCountsWhatIsPending) {
  std::vector<Platform::AnalyticsReport> reports;
  const auto previous = Platform::EventLogger::SetSink([&reports](const Platform::AnalyticsReport& r) { reports.push_back(r); });
  RpcClient client("http://127.0.0.1:9/", Environment());
  client.SetAccessToken("t");
  Testing::FakeConnection& connection = *connections[0].connection;

  client.ReportAndResetLatencyRecord();
  EXPECT_TRUE(reports.empty());

  const std::string reply = ReplyEnvelope(Platform::Codec::Gzip("ok"));
  CallResult a, b, c, d, pending;
  client.CallBinary("load", "", Into(a));                    // 500 ms
  client.CallBinary("load", "", Into(b));                    // 1000 ms
  client.CallBinaryWithPublicKey("time", "", IntoPlain(c));  // 1000 ms
  client.CallBinaryWithPublicKey("load", "", IntoPlain(d));  // 1250 ms: "Plain" wins the "load" name
  client.CallBinaryWithPublicKey("slow", "", IntoPlain(pending));
  Frame();
  connection.Answer({0, 200, reply, {}});
  Frames(2);
  connection.Answer({0, 200, reply, {}});
  connection.Answer({0, 200, reply, {}});
  Frame();
  connection.Answer({0, 200, reply, {}});
  Frame();
  ASSERT_TRUE(d.called);
  client.ReportAndResetLatencyRecord();
  ASSERT_EQ(reports.size(), 1u);
  const auto& parameters = reports[0].Parameters;
  EXPECT_EQ(reports[0].Name, "Network Latency");
  EXPECT_EQ(std::get<double>(parameters.at("load")), 1250.0);
  EXPECT_EQ(std::get<double>(parameters.at("time")), 1000.0);
  EXPECT_EQ(std::get<std::int64_t>(parameters.at("Count")), 4);
  EXPECT_EQ(std::get<double>(parameters.at("Average")), (500.0 + 1000.0 + 1000.0 + 1250.0) / 4);
  EXPECT_EQ(std::get<std::int64_t>(parameters.at("Pending")), 1);
  EXPECT_EQ(std::get<std::string>(parameters.at("Server")), "http://127.0.0.1:9/");
  EXPECT_EQ(parameters.size(), 6u);

  client.ReportAndResetLatencyRecord();  // emptied by the report
  EXPECT_EQ(reports.size(), 1u);
  Platform::EventLogger::SetSink(previous);
}

TEST_F(RpcClientTest, OutsideDevelopmentBuildsATokenNeverGoesOverPlainHttpBeyondLoopback) {
  struct Case {
    std::string server;
    bool development;
    bool refused;
  };
  // Decided on the parsed address, however it is spelled.
  const Case cases[] = {
      {"http://game.example:8080/", false, true},
      {"HTTP://game.example/", false, true},
      {"Http://game.example/", false, true},
      {"http://user@game.example/", false, true},
      {"http://127.0.0.1:1@game.example/", false, true},  // the host is game.example
      {"http://127.0.0.1.game.example/", false, true},
      {"http://127.example/", false, true},
      {"http://localhost/", false, true},  // a name: the resolver decides where it goes
      {"http://0x7f.0.0.1/", false, true},
      {"http://[::ffff:127.0.0.1]/", false, true},
      {"http:/127.0.0.1/", false, true},  // no authority: the address does not parse
      {"http://127.0.0.1:8080/", false, false},
      {"HTTP://127.0.0.1/", false, false},
      {"http://127.1.2.3/", false, false},
      {"http://[::1]:8080/", false, false},
      {"http://[0:0:0:0:0:0:0:1]/", false, false},
      {"http://game.example/", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.server);
    connections.clear();
    auto environment = Environment();
    environment.developmentBuild = c.development;
    RpcClient client(c.server, environment);
    client.SetAccessToken("secret");
    CallResult result;
    client.CallBinary("profile/load", "", Into(result));
    // A refusal answers at once. An allowed call is under way; one that left by the real
    // transport (any spelling but "http://") may already have failed to connect, since nothing
    // listens there, but never as a refusal.
    if (c.refused) {
      EXPECT_TRUE(result.called);
      EXPECT_EQ(result.code, RpcClient::ErrorCodeNetworkFailure);
      EXPECT_EQ(result.message, "Refusing to send an access token over plain http");
    } else if (result.called) {
      EXPECT_NE(result.message, "Refusing to send an access token over plain http");
    }
    // The keep-alive road ("http://" as spelled) shows what was posted.
    if (!connections.empty()) {
      EXPECT_EQ(connections[0].connection->posts.size(), c.refused ? 0u : 1u);
    }
    // The plain form carries no token and is never refused. Nothing listens at these
    // addresses, so its post may already have failed to connect by now, but not as a refusal.
    CallResult plain;
    client.CallBinaryWithPublicKey("time", "", IntoPlain(plain));
    if (plain.called) EXPECT_NE(plain.message, "Refusing to send an access token over plain http");
  }
}

TEST_F(RpcClientTest, CallsWithoutTheNetworkServiceAreAnErrorAndItsDestructionDropsThemSilently) {
  RpcClient client("http://127.0.0.1:9/", Environment());
  CallResult result;
  client.CallBinaryWithPublicKey("k", "", IntoPlain(result));
  world.Destroy(network->Object());
  world.Frame();
  connections[0].connection->Answer({0, 200, ReplyEnvelope(Platform::Codec::Gzip("x")), {}});
  world.Frame();
  EXPECT_FALSE(result.called);
  EXPECT_THROW(client.CallBinaryWithPublicKey("k", "", IntoPlain(result)), std::logic_error);
}

}  // namespace
}  // namespace VORN
