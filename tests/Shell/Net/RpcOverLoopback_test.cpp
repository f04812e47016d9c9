// The RPC client against the game server stand-in over real sockets: a guest login, the profile,
// the leaderboard (its pages and the player's rank) and the account's chosen name, and a forged token on the engine web request and the HTTP-client road (HTTPS and
// the plain-HTTP loopback port); many calls in flight on the keep-alive road; the server's checks of query and envelope; its account store
// keeping no token in the clear; the store's catalogue and its purchases granted once per checked receipt; and a 204 the HTTP-client road takes as success.
#include <httplib.h>

#include <SQLiteCpp/SQLiteCpp.h>
#include <nlohmann/json.hpp>
#include <openssl/sha.h>

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <vector>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/codec/Streams.h"
#include "platform/http/WebClient.h"
#include "Shell/Net/RpcKeepAlive.h"
#include "platform/net/IoService.h"
#include "platform/net/JobQueue.h"
#include "platform/servers/GameServer.h"
#include "platform/services/StoreCalls.h"
#include "vorn/brackmoor/in_app_purchase.pb.h"
#include "tests/Shell/Net/RpcTesting.h"
#include "tests/platform/servers/ServersTesting.h"

namespace VORN {
namespace {

using BrackMoor::Rpc::RpcClient;
using Platform::Servers::GameServer;
using Testing::CallResult;

// Reads two digits per byte, so the 64 digits of an access token become the 32 raw bytes the
// client sends. An odd last digit is ignored, and a pair that does not start with a hex digit
// makes stoi throw.
std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

class RpcOverLoopback : public ::testing::Test, public Testing::RpcFixture {
 protected:
  // Members are initialised in the order they are declared, not in the order written here: the
  // folder must exist before the certificates are made in it, and the server needs both. Moving
  // the declarations below would break this.
  RpcOverLoopback()
      : certificates(Platform::Servers::MakeLocalCertificates(state.Root())),
        server(certificates, AccountsIn(state.Root())) {}

  // Static because it runs while the fixture's members are still being initialised. The store
  // fixture calls it with a folder of its own, so its server does not share an account database
  // with this one.
  static Platform::Servers::GameServerOptions AccountsIn(const std::filesystem::path& folder) {
    Platform::Servers::GameServerOptions options;
    options.accountsDatabase = folder / "accounts.db";
    return options;
  }

  std::unique_ptr<RpcClient> Client(const std::string& base, bool keepAlive = false) {
    auto environment = Environment();
    // Without a keep-alive connection "http://" takes the HTTP-client road.
    environment.connectionFactory = keepAlive ? BrackMoor::Rpc::KeepAliveConnectionFactory(sockets, keepAliveJobs)
                                              : BrackMoor::Rpc::RpcConnectionFactory{};
    // The server's certificate is issued locally, so HTTPS calls succeed only if the client is
    // told which authority to accept.
    environment.caCertificatePath = certificates.caCertificate.string();
    // One frame counts as 5 ms, the same as the sleep in Await, so a call's budget runs down at
    // roughly real speed. A much larger step would time calls out before the sockets had a chance
    // to answer.
    delta = 0.005f;
    return std::make_unique<RpcClient>(base, environment);
  }

  // Runs frames until the call has called back (at most about 20 s).
  void Await(const CallResult& result) {
    for (int i = 0; i < 4000 && !result.called; ++i) {
      keepAliveJobs.RunPending();  // the keep-alive connection's results, on this thread
      Frame();
      if (!result.called) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A fatal assertion leaves only this function; the calling test goes on with an unanswered
    // result, which is why callers also check the code before they read the reply.
    ASSERT_TRUE(result.called);
  }

  // Turns a callback into a plain return value: the call writes into the local result while Await
  // runs the frames that complete it.
  CallResult Plain(RpcClient& client, const std::string& key, const std::string& data) {
    CallResult result;
    client.CallBinaryWithPublicKey(key, data, IntoPlain(result));
    Await(result);
    return result;
  }
  // Without an access token the callback comes before CallBinary returns, so Await finds the
  // result already there and runs no frame.
  CallResult Token(RpcClient& client, const std::string& key, const std::string& data) {
    CallResult result;
    client.CallBinary(key, data, Into(result));
    Await(result);
    return result;
  }

  // Declared first and so destroyed last, after the server whose certificates and database lie in
  // this folder.
  Testing::ScratchFolder state;
  Platform::Servers::LocalCertificates certificates;
  GameServer server;
  Platform::Net::JobQueue keepAliveJobs;  // outlives the socket service that posts to it
  Platform::Net::IoService sockets;
};

TEST_F(RpcOverLoopback, GuestLoginProfileAndLeaderboardOnEachRoad) {
  struct Road {
    const char* name;
    bool webRequest;
    bool plainPort;
    std::string forbidden;  // the 401's message on this road
    bool keepAlive = false;
  };
  const Road roads[] = {
      {"engine web request", true, false, "Http failed with status code 401"},
      {"HTTP client, https", false, false, "Http post failed with 401"},
      {"HTTP client, plain http", false, true, "Http post failed with 401"},
      {"keep-alive connection, plain http", false, true, "Http failed with status code 401", true},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    // A static switch, so it is set again for each row. It has no effect on the keep-alive row,
    // since a client with a keep-alive connection uses that first.
    RpcClient::UseVivideWebRequest = road.webRequest;
    auto client = Client(road.plainPort ? server.PlainHttpBaseUrl() : server.BaseUrl(), road.keepAlive);

    const CallResult login = Plain(*client, "account/guest", "");
    ASSERT_EQ(login.code, 0) << login.message.value_or("");
    const nlohmann::json account = nlohmann::json::parse(*login.reply);
    // The login reply is JSON and carries the token as hex, while SetAccessToken takes the raw
    // bytes.
    const std::string token = FromHex(account.at("access_token").get<std::string>());
    EXPECT_EQ(token.size(), 32u);

    // Token calls need the token; the profile holds any bytes.
    EXPECT_EQ(Token(*client, "profile/load", "").code, RpcClient::ErrorCodeNoAccessToken);
    client->SetAccessToken(token);
    // Each road logs in as a new guest, so the profile starts empty although all the roads share
    // one server.
    EXPECT_EQ(Token(*client, "profile/load", "").reply, "");
    // The explicit length of 14 keeps the zero byte; without it the string would end after the
    // first byte.
    const std::string profile = std::string("\xFF\x00 not utf-8 \xC3", 14) + Testing::PatternBytes(5000, 9);
    ASSERT_EQ(Token(*client, "profile/save", profile).code, 0);
    EXPECT_EQ(Token(*client, "profile/load", "").reply, profile);

    const CallResult posted = Token(*client, "leaderboard/post", R"({"board": "weekly", "score": 40})");
    ASSERT_EQ(posted.code, 0) << posted.message.value_or("");
    // The board is shared by the roads, so later rows meet the scores of earlier guests. They all
    // post 40, which keeps the top score at 40 whichever row runs.
    EXPECT_GE(nlohmann::json::parse(*posted.reply).at("rank").get<int>(), 1);
    // The key may start with a slash: the envelope's path gets one only when the key lacks it, so
    // both spellings reach the same operation.
    const CallResult top = Plain(*client, "/leaderboard/top", R"({"board": "weekly", "count": 3})");
    ASSERT_EQ(top.code, 0);
    const nlohmann::json entries = nlohmann::json::parse(*top.reply).at("entries");
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries[0].at("score").get<int>(), 40);

    EXPECT_EQ(Plain(*client, "echo", std::string("e\0cho", 5)).reply, std::string("e\0cho", 5));
    const CallResult time = Plain(*client, "time", "");
    // The lower bound tells milliseconds from seconds: a time in seconds is about a thousand times
    // smaller and would fail.
    EXPECT_GT(nlohmann::json::parse(*time.reply).at("unix_ms").get<std::int64_t>(), 1'600'000'000'000);

    // A token the server never issued.
    client->SetAccessToken(Testing::PatternBytes(32, 1));
    const CallResult forged = Token(*client, "profile/load", "");
    // An HTTP error arrives as 10000 plus its status, so a 401 reads 10401 on each road; only the
    // message differs.
    EXPECT_EQ(forged.code, 10401);
    EXPECT_EQ(forged.message, road.forbidden);
    EXPECT_FALSE(forged.reply);
  }
}

// Each account's chosen name, and the leaderboard read by pages and by the player's own rank:
// three guests, one board, a tie and a lower score that does not replace the best.
TEST_F(RpcOverLoopback, ChosenNamesAndLeaderboardPagesAndRanks) {
  std::vector<std::unique_ptr<RpcClient>> guests;
  std::vector<std::int64_t> ids;
  for (int i = 0; i < 3; ++i) {
    // One client per guest, because a client holds a single token and the test switches between
    // the players.
    guests.push_back(Client(server.BaseUrl()));
    const CallResult login = Plain(*guests.back(), "account/guest", "");
    ASSERT_EQ(login.code, 0) << login.message.value_or("");
    const nlohmann::json account = nlohmann::json::parse(*login.reply);
    guests.back()->SetAccessToken(FromHex(account.at("access_token").get<std::string>()));
    // Kept in login order, to recognise the players later in the leaderboard page, which names
    // them by id.
    ids.push_back(account.at("player_id").get<std::int64_t>());
  }
  RpcClient& ana = *guests[0];
  // Never throws on a failed call: a missing reply becomes JSON null and unreadable text a
  // discarded value, so the comparison fails with a message and the test goes on.
  const auto Json = [](const CallResult& result) { return nlohmann::json::parse(result.reply.value_or("null"), nullptr, false); };

  EXPECT_EQ(Json(Token(ana, "account/name", "")), nlohmann::json({{"name", ""}})) << "no name before one is chosen";
  EXPECT_EQ(Json(Token(ana, "account/rename", R"({"name": "Ana"})")), nlohmann::json({{"name", "Ana"}}));
  EXPECT_EQ(Json(Token(ana, "account/rename", R"({"name": "Ana Ö"})")), nlohmann::json({{"name", "Ana Ö"}}));
  // The control character is written as a JSON escape inside a raw string, so that request is
  // valid JSON and is refused for the newline it decodes to. Only the last row fails as JSON.
  const struct {
    const char* why;
    std::string request;
  } refused[] = {
      {"empty", R"({"name": ""})"},
      {"65 bytes", R"({"name": ")" + std::string(65, 'a') + R"("})"},
      {"a control character", R"({"name": "a\nb"})"},
      {"not a text", R"({"name": 5})"},
      {"no name", "{}"},
      {"not JSON", "Ana"},
  };
  for (const auto& c : refused) EXPECT_EQ(Token(ana, "account/rename", c.request).code, 10400) << c.why;
  EXPECT_EQ(Json(Token(ana, "account/name", "")), nlohmann::json({{"name", "Ana Ö"}})) << "unchanged by the refusals";
  EXPECT_EQ(Json(Token(*guests[1], "account/name", "")), nlohmann::json({{"name", ""}})) << "one name per account";
  EXPECT_EQ(Plain(ana, "account/rename", R"({"name": "Eve"})").code, 10401) << "renaming needs the token";

  EXPECT_EQ(Json(Token(ana, "leaderboard/rank", R"({"board": "w"})")), nlohmann::json::object()) << "before a post";
  // Taken before the first post. Both ends of the later time check are inclusive, because these
  // clocks count whole seconds and a post may fall in the same second.
  const std::int64_t before = std::time(nullptr);
  // Each post's reply is the poster's kept row; its time is checked apart.
  const auto Kept = [&](RpcClient& client, const char* key, const std::string& request) {
    nlohmann::json row = Json(Token(client, key, request));
    // A row without a time reads as -1 and fails the range check instead of passing unnoticed.
    const std::int64_t time = row.value("time", std::int64_t{-1});
    EXPECT_TRUE(time >= before && time <= std::time(nullptr)) << row.dump();
    // The time differs from run to run, so it is removed and the rest of the row can be compared
    // exactly.
    row.erase("time");
    return row;
  };
  const auto Row = [](int rank, int score, const char* payload) {
    return nlohmann::json({{"rank", rank}, {"score", score}, {"payload", payload}});
  };
  EXPECT_EQ(Kept(ana, "leaderboard/post", R"({"board": "w", "score": 30, "payload": "first"})"), Row(1, 30, "first"));
  // A payload left out of the request is stored as empty text. This 50 also moves the first guest
  // from rank 1 to 2, which the later rows rely on.
  EXPECT_EQ(Kept(*guests[1], "leaderboard/post", R"({"board": "w", "score": 50})"), Row(1, 50, ""));
  EXPECT_EQ(Kept(*guests[2], "leaderboard/post", R"({"board": "w", "score": 30, "payload": "tie"})"), Row(2, 30, "tie"))
      << "a tie shares the rank";
  EXPECT_EQ(Kept(ana, "leaderboard/post", R"({"board": "w", "score": 10, "payload": "worse"})"), Row(2, 30, "first"))
      << "the best score stays, with its payload";
  EXPECT_EQ(Kept(ana, "leaderboard/post", R"({"board": "w", "score": 30, "payload": "again"})"), Row(2, 30, "first"))
      << "an equal score is no new best";
  EXPECT_EQ(Kept(*guests[2], "leaderboard/rank", R"({"board": "w"})"), Row(2, 30, "tie"));
  EXPECT_EQ(Json(Token(ana, "leaderboard/rank", R"({"board": "other"})")), nlohmann::json::object());
  EXPECT_EQ(Plain(ana, "leaderboard/rank", R"({"board": "w"})").code, 10401);
  // Both requests carry 60, which would lead the board if it were kept; the page read below would
  // then list other rows.
  for (const std::string& bad : {std::string(R"({"board": "w", "score": 60, "payload": 1})"),
                                 R"({"board": "w", "score": 60, "payload": ")" + std::string(4097, 'p') + R"("})"})
    EXPECT_EQ(Token(ana, "leaderboard/post", bad).code, 10400) << bad.substr(0, 60);

  // Skipping one entry leaves out the 50. On a page the rank is the position, so the tied scores
  // show 2 and 3, while the rank operation gives both players 2. The earlier post comes first.
  nlohmann::json page = Json(Plain(ana, "leaderboard/top", R"({"board": "w", "skip": 1, "count": 5})"));
  ASSERT_EQ(page.at("entries").size(), 2u) << page.dump();
  for (nlohmann::json& entry : page["entries"]) entry.erase("time");
  const nlohmann::json expected = {{"entries",
                                    {{{"player_id", ids[0]}, {"rank", 2}, {"score", 30}, {"payload", "first"}},
                                     {{"player_id", ids[2]}, {"rank", 3}, {"score", 30}, {"payload", "tie"}}}}};
  EXPECT_EQ(page, expected);
  // A skip equal to the number of entries is a valid request with an empty page, and count may be
  // left out.
  EXPECT_EQ(Json(Plain(ana, "leaderboard/top", R"({"board": "w", "skip": 3})")), nlohmann::json({{"entries", nlohmann::json::array()}}));
  for (const char* bad : {R"({"board": "w", "skip": -1})", R"({"board": "w", "skip": "1"})", R"({"board": "w", "skip": 1000001})"})
    EXPECT_EQ(Plain(ana, "leaderboard/top", bad).code, 10400) << bad;
}

// The keep-alive road pipelines calls on one connection: the plain port answers every one of many
// in flight, each with its own reply, and a burst again after the first.
TEST_F(RpcOverLoopback, TheKeepAliveRoadAnswersManyCallsInFlight) {
  auto client = Client(server.PlainHttpBaseUrl(), true);
  constexpr int kInFlight = 64;
  for (int round = 0; round < 2; ++round) {
    // Sized in full before the first call, because each callback writes into its own element;
    // growing the vector while calls are in flight would move the elements away.
    std::vector<CallResult> results(kInFlight);
    for (int i = 0; i < kInFlight; ++i) {
      // The round and the index make each text unique, such as "call 1.63", so replies handed to
      // the wrong call or left from the first round would show.
      client->CallBinaryWithPublicKey("echo", "call " + std::to_string(round) + "." + std::to_string(i), IntoPlain(results[i]));
    }
    // All the calls are already sent, so the frames run for the first result also advance the
    // others; a result that is already in costs no wait.
    for (const CallResult& result : results) Await(result);
    for (int i = 0; i < kInFlight; ++i) {
      EXPECT_EQ(results[i].code, 0) << i << ": " << results[i].message.value_or("");
      EXPECT_EQ(results[i].reply, "call " + std::to_string(round) + "." + std::to_string(i));
    }
  }
}

TEST_F(RpcOverLoopback, APingTimesAGetAndReportsItsOutcome) {
  auto client = Client(server.BaseUrl());
  struct Case {
    std::string url;
    int code;
  };
  // An HTTP error and a port where nothing listens are both outcomes that a ping has to report,
  // the first as 10000 plus the status, the second as a network failure.
  const Case cases[] = {
      {server.BaseUrl() + "res", 10404},  // "res" takes only POST
      {"http://127.0.0.1:1/", RpcClient::ErrorCodeNetworkFailure},
  };
  for (const Case& c : cases) {
    CallResult result;
    // Starts at -1, so the check for zero or more shows that the callback delivered a time, even
    // for the failed ping.
    int milliseconds = -1;
    client->Ping(c.url, [&](int code, int ms) {
      // Await looks only at this flag, which is why a ping can borrow a CallResult although its
      // callback has another shape.
      result.called = true;
      result.code = code;
      milliseconds = ms;
    });
    Await(result);
    EXPECT_EQ(result.code, c.code) << c.url;
    EXPECT_GE(milliseconds, 0);
  }
  EXPECT_EQ(client->GetPendingRequests(), 0);
}

TEST_F(RpcOverLoopback, TheAccountStoreKeepsOnlyTheTokensHash) {
  auto client = Client(server.BaseUrl());
  const CallResult login = Plain(*client, "account/guest", "");
  ASSERT_EQ(login.code, 0);
  const std::string token = FromHex(nlohmann::json::parse(*login.reply).at("access_token").get<std::string>());
  unsigned char digest[SHA256_DIGEST_LENGTH];
  // Hashes the 32 raw bytes, not the hex text of the login reply, since the raw form is what the
  // stored column is compared with.
  SHA256(reinterpret_cast<const unsigned char*>(token.data()), token.size(), digest);

  SQLite::Database db((state.Root() / "accounts.db").string(), SQLite::OPEN_READONLY);
  // This test's server has seen one login, so the first row must be the account created above.
  SQLite::Statement stored(db, "SELECT token_sha256 FROM accounts");
  ASSERT_TRUE(stored.executeStep());
  const SQLite::Column hash = stored.getColumn(0);
  EXPECT_EQ(std::string(static_cast<const char*>(hash.getBlob()), static_cast<std::size_t>(hash.getBytes())),
            std::string(reinterpret_cast<const char*>(digest), sizeof digest));
  // Looks through the whole database file, so the raw token would also be noticed outside the hash
  // column.
  EXPECT_EQ(state.Read("accounts.db").find(token), std::string::npos);
}

TEST_F(RpcOverLoopback, TheServerRefusesMalformedQueriesAndEnvelopes) {
  auto client = Client(server.BaseUrl());
  // Posts directly, because RpcClient builds the address and the envelope itself and would not
  // produce most of these malformed requests.
  Platform::Http::WebClient web(Platform::Http::WebClientOptions{certificates.caCertificate.string()});
  // Complete except for the key, which each case adds; that lets one row leave it out.
  const std::string base = server.BaseUrl() + "rpc?platform=LinuxPlayer&version=2.5.0";
  const std::string good = client->BuildEnvelope("echo", "x", "", false);
  // Changes only the path of a valid envelope, so a row can match the path to its key or break
  // that match on purpose.
  const auto withPath = [&](const std::string& path) {
    vorn::server::proto::RpcRequest request;
    request.ParseFromString(good);
    request.mutable_plain_request()->set_path(path);
    return request.SerializeAsString();
  };
  // Clearing a field differs from sending it empty: the accepted envelope has an empty cache key,
  // while the one with the cache key cleared is answered with 400.
  const auto without = [&](auto clear) {
    vorn::server::proto::RpcRequest request;
    request.ParseFromString(good);
    clear(request);
    return request.SerializeAsString();
  };
  vorn::server::proto::RpcRequest notGzip;
  notGzip.ParseFromString(good);
  notGzip.mutable_plain_request()->set_payload("plain bytes");
  struct Case {
    const char* name;
    std::string address;
    std::string body;
    long status;
  };
  // Most rows spoil one thing in the accepted request. In the row with the unescaped key the path
  // does match the key, so the bare slash is what gets refused. The last two rows are well formed
  // and fail later, at the choice of operation and at the token check.
  const Case cases[] = {
      {"accepted", base + "&key=echo", good, 200},
      {"no key", base, good, 400},
      {"no platform", server.BaseUrl() + "rpc?version=2.5.0&key=echo", good, 400},
      {"other version", server.BaseUrl() + "rpc?platform=LinuxPlayer&version=9&key=echo", good, 400},
      {"key not escaped", base + "&key=a/b", withPath("/a/b"), 400},
      {"path without slash", base + "&key=echo", withPath("echo"), 400},
      {"path of another key", base + "&key=time", good, 400},
      {"no form", base + "&key=echo", without([](auto& r) { r.clear_plain_request(); }), 400},
      {"no cache key", base + "&key=echo", without([](auto& r) { r.clear_cache_key(); }), 400},
      {"payload not gzip", base + "&key=echo", notGzip.SerializeAsString(), 400},
      {"not an envelope", base + "&key=echo", std::string("\x0a\x7f\xff", 3), 400},
      {"unknown operation", base + "&key=nothing", client->BuildEnvelope("nothing", "", "", false), 404},
      {"token operation in plain form", base + "&key=profile%2Fload",
       client->BuildEnvelope("profile/load", "", "", false), 401},
  };
  for (const Case& c : cases) {
    const auto response = Testing::WaitFor(web.Post(c.address, c.body, "application/x-protobuf", 10));
    // WebClient gives the plain HTTP status, without the 10000 that RpcClient adds.
    EXPECT_EQ(response.status, c.status) << c.name << ": " << response.body;
  }
}

// ---- The store: "store/catalogue" and "store/verify" against receipts signed as the local store
// signs them.

class StoreOverLoopback : public RpcOverLoopback {
 protected:
  StoreOverLoopback() : receiptKey(Platform::Servers::SigningKey::Create(state.Root() / "receipts.pem")) {
    // A second server with its own folder and database. The base fixture's server keeps running
    // without a receipt key and serves later as the one that cannot check purchases.
    Platform::Servers::GameServerOptions options = AccountsIn(state.Root() / "store");
    // The folder has to exist before the server below is constructed with its database path inside
    // it.
    std::filesystem::create_directories(state.Root() / "store");
    // The server gets only the public half; the test keeps the signing key and plays the local
    // store that issues receipts.
    options.storeReceiptPublicKey = receiptKey.PublicKeyHex();
    store = std::make_unique<GameServer>(certificates, std::move(options));
  }

  // A receipt as the local store writes it, signed for `signedProduct`.
  std::string Receipt(const std::string& transactionId, const std::string& signedProduct,
                      const std::string& payload = R"({"uuid":"x"})") const {
    // The product goes into the signed text but not into the receipt's fields. The server has to
    // take it from the request, so a receipt presented for another product fails as a wrong
    // signature.
    return nlohmann::json{{"Store", "LocalStore"},
                          {"TransactionID", transactionId},
                          {"Payload", payload},
                          {"Signature", receiptKey.SignHex(Platform::StoreReceiptSignedText("LocalStore", transactionId,
                                                                                            signedProduct, payload))}}
        .dump();
  }
  // The receipt travels as a string inside the request, so it is JSON encoded a second time and
  // its signed payload text arrives unchanged.
  static std::string Verify(const std::string& productId, const std::string& receipt) {
    return nlohmann::json{{"product_id", productId}, {"receipt", receipt}}.dump();
  }
  // A client logged in as a new guest.
  std::unique_ptr<RpcClient> Guest() {
    auto client = Client(store->BaseUrl());
    const CallResult login = Plain(*client, "account/guest", "");
    EXPECT_EQ(login.code, 0);
    // After a failed login the client is returned without a token, and its later token calls then
    // report ErrorCodeNoAccessToken.
    if (login.reply) client->SetAccessToken(FromHex(nlohmann::json::parse(*login.reply).at("access_token").get<std::string>()));
    return client;
  }

  Platform::Servers::SigningKey receiptKey;
  std::unique_ptr<GameServer> store;
};

TEST_F(StoreOverLoopback, TheCatalogueNamesTheProductsAndTheGemsEachGrants) {
  auto client = Client(store->BaseUrl());
  const CallResult answer = Plain(*client, "store/catalogue", "");
  ASSERT_EQ(answer.code, 0) << answer.message.value_or("");
  vorn::brackmoor::proto::InAppPurchaseData catalogue;
  // This reply is a serialized protobuf message, unlike the JSON of the other operations.
  ASSERT_TRUE(catalogue.ParseFromString(*answer.reply));
  std::vector<std::pair<std::string, int>> products;
  for (const auto& product : catalogue.products()) products.emplace_back(product.id(), product.gems());
  // Order counts here as well as content. The later tests expect the same amounts, such as 500 for
  // "gems.medium".
  EXPECT_EQ(products, (std::vector<std::pair<std::string, int>>{
                          {"gems.small", 80}, {"gems.medium", 500}, {"gems.large", 1200}, {"starter.bundle", 300}}));
  // Stops the test before tabs(1) would read past the end.
  ASSERT_EQ(catalogue.tabs_size(), 2);
  EXPECT_EQ(catalogue.tabs(1).product_orders(0), "starter.bundle");
}

TEST_F(StoreOverLoopback, AGenuineReceiptIsGrantedOnceWhoeverSendsItAgain) {
  auto first = Guest();
  const std::string receipt = Receipt("local-1", "gems.medium");
  const CallResult granted = Token(*first, "store/verify", Verify("gems.medium", receipt));
  ASSERT_EQ(granted.code, 0) << granted.message.value_or("");
  EXPECT_EQ(nlohmann::json::parse(*granted.reply),
            (nlohmann::json{{"transaction_id", "local-1"}, {"granted", true}, {"gems", 500}}));
  // Again from the same player: the same grant, marked as given before (the app may have stopped
  // before it handled the first answer; the profile keeps the transactions it holds the gems of).
  // From another player (a new guest after a restart): nothing.
  const nlohmann::json again = {{"transaction_id", "local-1"}, {"granted", true}, {"already_granted", true}, {"gems", 500}};
  // No gems field at all for the other player, so an app cannot credit an amount by mistake.
  const nlohmann::json already = {{"transaction_id", "local-1"}, {"granted", false}, {"already_granted", true}};
  EXPECT_EQ(nlohmann::json::parse(*Token(*first, "store/verify", Verify("gems.medium", receipt)).reply), again);
  auto second = Guest();
  EXPECT_EQ(nlohmann::json::parse(*Token(*second, "store/verify", Verify("gems.medium", receipt)).reply), already);
  // Another transaction is a grant of its own.
  const CallResult other = Token(*second, "store/verify", Verify("gems.small", Receipt("local-2", "gems.small")));
  ASSERT_EQ(other.code, 0);
  EXPECT_EQ(nlohmann::json::parse(*other.reply).at("gems"), 80);
  // A level's own product: checked and granted once like a gem pack, but it grants no gems; a
  // catalogue id keeps its gems whichever kind the request names.
  const auto level = [](const std::string& productId, const std::string& signedReceipt) {
    // The flag lets an id through that the catalogue lacks, such as "level.lantern"; without it an
    // unknown product is refused with 10400.
    return nlohmann::json{{"product_id", productId}, {"receipt", signedReceipt}, {"level_product", true}}.dump();
  };
  const std::string lantern = Receipt("local-4", "level.lantern");
  EXPECT_EQ(nlohmann::json::parse(*Token(*second, "store/verify", level("level.lantern", lantern)).reply),
            (nlohmann::json{{"transaction_id", "local-4"}, {"granted", true}, {"gems", 0}}));
  EXPECT_EQ(nlohmann::json::parse(*Token(*second, "store/verify", level("level.lantern", lantern)).reply).at("already_granted"),
            true);
  // The catalogue is consulted even when the flag is set, so "gems.large" still brings its 1200
  // and not the 0 of a level product.
  EXPECT_EQ(nlohmann::json::parse(*Token(*first, "store/verify", level("gems.large", Receipt("local-5", "gems.large"))).reply)
                .at("gems"),
            1200);
  // A receipt granted as one kind is answered with its first grant when sent as the other.
  EXPECT_EQ(nlohmann::json::parse(*Token(*first, "store/verify", level("gems.medium", receipt)).reply), again);
  // The transaction stays with the player who was granted it first; naming the other kind does not
  // open it to the second player.
  EXPECT_EQ(nlohmann::json::parse(*Token(*second, "store/verify", level("gems.medium", receipt)).reply), already);
  // Without a token there is no player to grant to.
  EXPECT_EQ(Token(*Client(store->BaseUrl()), "store/verify", Verify("gems.small", Receipt("local-3", "gems.small"))).code,
            RpcClient::ErrorCodeNoAccessToken);
}

TEST_F(StoreOverLoopback, ReceiptsThatDoNotCheckOutAreRefusedAndGrantNothing) {
  auto client = Client(store->BaseUrl());
  const CallResult login = Plain(*client, "account/guest", "");
  ASSERT_EQ(login.code, 0);
  client->SetAccessToken(FromHex(nlohmann::json::parse(*login.reply).at("access_token").get<std::string>()));
  nlohmann::json tampered = nlohmann::json::parse(Receipt("local-9", "gems.small"));
  // Changes the payload but keeps the signature made for the old one.
  tampered["Payload"] = R"({"uuid":"y"})";
  nlohmann::json unsigned_ = nlohmann::json::parse(Receipt("local-9", "gems.small"));
  unsigned_.erase("Signature");
  Platform::Servers::SigningKey otherKey = Platform::Servers::SigningKey::Create(state.Root() / "other.pem");
  nlohmann::json otherSigner = nlohmann::json::parse(Receipt("local-9", "gems.small"));
  // Signs exactly the text of the genuine receipt, including the default payload of Receipt, so
  // the key is the only difference. If that default changes, this copy has to follow.
  otherSigner["Signature"] = otherKey.SignHex(Platform::StoreReceiptSignedText("LocalStore", "local-9", "gems.small", R"({"uuid":"x"})"));
  struct Case {
    const char* name;
    std::string request;
    int code;
  };
  // 10403 stands for a receipt that does not check out, 10400 for a request that is wrong in
  // itself. Almost all rows use transaction "local-9", which the grant after the loop needs
  // unused. The receipt without a transaction id is correctly signed and still refused.
  const Case cases[] = {
      {"signed for another product", Verify("gems.large", Receipt("local-9", "gems.small")), 10403},
      {"payload changed", Verify("gems.small", tampered.dump()), 10403},
      {"no signature", Verify("gems.small", unsigned_.dump()), 10403},
      {"signed by another key", Verify("gems.small", otherSigner.dump()), 10403},
      {"not a JSON receipt", Verify("gems.small", "receipt"), 10403},
      {"no transaction id", Verify("gems.small", Receipt("", "gems.small")), 10403},
      {"a product the catalogue lacks", Verify("gems.huge", Receipt("local-9", "gems.huge")), 10400},
      {"no receipt", R"({"product_id": "gems.small"})", 10400},
      {"a level product whose receipt was signed for another",
       nlohmann::json{{"product_id", "level.key"}, {"receipt", Receipt("local-9", "level.door")}, {"level_product", true}}.dump(),
       10403},
      {"a level flag that is not true or false",
       nlohmann::json{{"product_id", "level.key"}, {"receipt", Receipt("local-9", "level.key")}, {"level_product", "yes"}}.dump(),
       10400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CallResult refused = Token(*client, "store/verify", c.request);
    EXPECT_EQ(refused.code, c.code) << refused.message.value_or("");
  }
  // None of them used the transaction up: the genuine receipt is still granted.
  const CallResult granted = Token(*client, "store/verify", Verify("gems.small", Receipt("local-9", "gems.small")));
  ASSERT_EQ(granted.code, 0);
  EXPECT_EQ(nlohmann::json::parse(*granted.reply).at("granted"), true);

  // An operation taken down answers 503 until it is brought back; a server without the store's
  // key refuses every purchase.
  store->SetOperationDown("store/verify");
  EXPECT_EQ(Token(*client, "store/verify", Verify("gems.small", Receipt("local-10", "gems.small"))).code, 10503);
  store->SetOperationDown("");
  // The same transaction goes through once the operation is back, so the 503 did not use it up.
  EXPECT_EQ(Token(*client, "store/verify", Verify("gems.small", Receipt("local-10", "gems.small"))).code, 0);
  // Accounts belong to one server's database, so this needs a login of its own; a token from the
  // store's server would be unknown here.
  auto keyless = Client(server.BaseUrl());
  const CallResult guest = Plain(*keyless, "account/guest", "");
  ASSERT_EQ(guest.code, 0);
  keyless->SetAccessToken(FromHex(nlohmann::json::parse(*guest.reply).at("access_token").get<std::string>()));
  EXPECT_EQ(Token(*keyless, "store/verify", Verify("gems.small", Receipt("local-11", "gems.small"))).code, 10503);
}
// ---- end of the store

TEST_F(RpcOverLoopback, A204IsSuccessOnTheHttpClientRoadWhichSendsNoContentType) {
  // A server that answers every call with 204 and no body: the road counts it as success, so the
  // call reaches the reply's parse, which finds no gzip payload.
  httplib::Server noContent;
  std::mutex mutex;
  std::vector<std::string> contentTypes;
  noContent.Post("/rpc", [&](const httplib::Request& request, httplib::Response& response) {
    // The handler runs on a thread of the HTTP server, not on the test's thread, so the list is
    // guarded.
    std::lock_guard lock(mutex);
    contentTypes.push_back(request.has_header("Content-Type") ? request.get_header_value("Content-Type") : "none");
    response.status = 204;
  });
  // Binding before the listener starts gives a free port whose number is known when the client's
  // address is built.
  const int port = noContent.bind_to_any_port("127.0.0.1");
  std::thread listener([&noContent] { noContent.listen_after_bind(); });
  while (!noContent.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  auto client = Client("http://127.0.0.1:" + std::to_string(port) + "/");
  const CallResult result = Plain(*client, "echo", "");
  // 10500 is the parse failure, which is reached only after the status was accepted; a road that
  // refused the 204 would report 10204.
  EXPECT_EQ(result.code, 10500);
  EXPECT_EQ(result.message->rfind("Failed to parse response of echo due to ", 0), 0u) << *result.message;
  // The engine web request names the envelope's type.
  RpcClient::UseVivideWebRequest = true;
  EXPECT_EQ(Plain(*client, "echo", "").code, 10500);
  client.reset();  // closes the kept-alive connections, so the server stops at once
  noContent.stop();
  listener.join();
  // Read without the lock, since the listener has been joined. Two entries for two calls also show
  // that a reply that fails to parse is not sent again.
  EXPECT_EQ(contentTypes, (std::vector<std::string>{"none", "application/x-protobuf"}));
}

TEST_F(RpcOverLoopback, TheHttpClientRoadGivesUpWhenItsBudgetOfFramesRunsOut) {
  // A server that holds every answer until the test lets it go.
  httplib::Server stalled;
  std::mutex mutex;
  std::condition_variable released;
  bool release = false;
  stalled.Post("/rpc", [&](const httplib::Request&, httplib::Response& response) {
    std::unique_lock lock(mutex);
    // The condition covers both a wake-up without a notice and a release that came before the wait
    // began.
    released.wait(lock, [&] { return release; });
    response.status = 500;
  });
  const int port = stalled.bind_to_any_port("127.0.0.1");
  std::thread listener([&stalled] { stalled.listen_after_bind(); });
  while (!stalled.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  auto client = Client("http://127.0.0.1:" + std::to_string(port) + "/");
  client->SetTimeout(2);
  // Three frames make 2.25 s, just past the budget of 2. The budget is counted in frame time, so
  // the test does not wait two real seconds.
  delta = 0.75f;
  CallResult result;
  // Called directly instead of through Plain, whose Await would run frames until an answer came
  // and hide the moment of the timeout.
  client->CallBinaryWithPublicKey("echo", "", IntoPlain(result));
  Frames(2);  // 1.5 s of the 2
  EXPECT_FALSE(result.called);
  Frame();
  EXPECT_TRUE(result.called);
  EXPECT_EQ(result.code, RpcClient::ErrorCodeNetworkFailure);
  EXPECT_EQ(result.message, "Http post timed out.");
  {
    // Set under the lock, so that the handler cannot check the flag, miss the change and then
    // sleep through the notification.
    std::lock_guard lock(mutex);
    release = true;
  }
  // Has to come before stop and join: a handler still waiting here would keep the server from
  // finishing, and the join would hang.
  released.notify_all();
  client.reset();
  stalled.stop();
  listener.join();
}

}  // namespace
}  // namespace VORN
