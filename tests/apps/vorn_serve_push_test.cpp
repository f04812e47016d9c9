// `vorn serve`'s push server as a user drives it: a client that logs in receives every line
// typed on the program's standard input as one frame; a line too long for a frame is refused.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/net/tcp/TcpClient.h"
#include "tests/apps/RunVorn.h"

namespace VORN {
namespace {

namespace fs = std::filesystem;

// Tests `done` before it looks at the clock, then every 10 ms, so a condition that already holds
// succeeds even with a zero limit. The limit is there to end a hang.
bool WaitUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(120)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

class Receiver final : public Platform::Net::TcpClient {
 public:
  using Platform::Net::TcpClient::TcpClient;
  // Stops the client here because m_mutex and m_received, which OnReceived uses, are gone by the
  // time the base destructor runs.
  ~Receiver() override { Stop(); }
  std::string Received() {
    std::lock_guard lock(m_mutex);
    return m_received;
  }

 protected:
  // TCP keeps no message borders: a call may bring part of a frame or several at once, so the
  // bytes are simply appended and the test compares the whole stream.
  void OnReceived(const std::uint8_t* buffer, std::size_t offset, std::size_t size) override {
    std::lock_guard lock(m_mutex);
    m_received.append(reinterpret_cast<const char*>(buffer) + offset, size);
  }

 private:
  std::mutex m_mutex;
  std::string m_received;
};

std::string Frame(const std::string& payload) {
  std::string frame(4, '\0');
  // Little-endian length, one byte a turn: the 11 bytes of "hello there" give 0B 00 00 00.
  for (int i = 0; i < 4; ++i) frame[i] = static_cast<char>(payload.size() >> (8 * i));
  return frame + payload;
}

TEST(VornServePush, PushesEachTypedLineToTheLoggedInClient) {
  const fs::path scratch = fs::temp_directory_path() / ("vorn_serve_push_" + std::to_string(getpid()));
  fs::create_directories(scratch);
  const fs::path state = scratch / "state", output = scratch / "out.txt";
  int input[2];
  ASSERT_EQ(pipe(input), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(input[0], STDIN_FILENO);
    // Standard input is now the copy made by dup2. A write end left open in the child would keep
    // its own input from ever reaching the end.
    close(input[0]);
    close(input[1]);
    if (std::freopen(output.c_str(), "w", stdout) == nullptr) _exit(99);
    std::string program = VORN_PROGRAM;
    std::vector<std::string> args = {program, "serve", "--state", state.string(), "--for", "20"};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    // execv returns only when it fails, so exit code 98 means the program did not start and 99
    // that its output could not be redirected.
    execv(program.c_str(), argv.data());
    _exit(98);
  }
  close(input[0]);
  auto outputHas = [&](const std::string& text) { return Testing::ReadText(output).find(text) != std::string::npos; };
  auto type = [&](const std::string& line) {
    ASSERT_EQ(write(input[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
  };

  ASSERT_TRUE(WaitUntil([&] { return outputHas("serving for"); })) << Testing::ReadText(output);
  const std::string address = nlohmann::json::parse(Testing::ReadText(state / "deployment.json"))["push_address"];
  EXPECT_NE(Testing::ReadText(output).find("push server: " + address), std::string::npos);
  const auto port = static_cast<std::uint16_t>(std::stoi(address.substr(address.rfind(':') + 1)));
  Receiver client(Platform::Net::Ipv4EndPoint{{127, 0, 0, 1}, port});
  client.ConnectAsync();
  ASSERT_TRUE(WaitUntil([&] { return client.IsConnected(); }));
  const std::string login = Frame("login-secret");
  client.SendAsync(std::span(reinterpret_cast<const std::uint8_t*>(login.data()), login.size()));
  ASSERT_TRUE(WaitUntil([&] { return outputHas("push connection 1 logged in"); })) << Testing::ReadText(output);

  // Sent first, so the exact byte comparison below also shows that nothing of this line reached
  // the client.
  type(std::string(5000, 'z') + "\n");
  ASSERT_TRUE(WaitUntil([&] { return outputHas("push: a line longer than 4096 bytes was not sent"); }));
  // The first line arrives in two writes, and the second write also holds a whole further line.
  // The server has to join and split them and drop the "\r".
  type("hello ");
  type("there\r\nsecond\n");
  ASSERT_TRUE(WaitUntil([&] { return outputHas("push: 6 bytes to 1 client"); })) << Testing::ReadText(output);
  // Two frames make 25 bytes. The server's log line can come before the client has read them,
  // hence a wait of its own.
  ASSERT_TRUE(WaitUntil([&] { return client.Received().size() == 4 + 11 + 4 + 6; }));
  EXPECT_EQ(client.Received(), Frame("hello there") + Frame("second"));
  EXPECT_EQ(Testing::ReadText(output).find("login-secret"), std::string::npos);

  // The end of input leaves the server running; Ctrl-C stops it cleanly.
  close(input[1]);
  // Time for the server to notice the end of input; had it quit on that, "stopped by Ctrl-C" would
  // be missing below.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  kill(pid, SIGINT);
  int status = 0;
  ASSERT_TRUE(WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(outputHas("stopped by Ctrl-C"));
  std::error_code ignored;
  fs::remove_all(scratch, ignored);
}

}  // namespace
}  // namespace VORN
