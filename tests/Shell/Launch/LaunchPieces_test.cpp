/*
 * Checks the small pieces used at launch: an App whose accessors read from an optional
 * configuration, the version texts, and the popup with its two buttons. The App and version cases
 * work on plain values, while the popup cases build a scene world, create the popup in it and
 * click its buttons through its own methods. Each case gets a fresh shell fixture from its test
 * class. Application's version and platform overrides are set through static calls, so the case
 * that uses them resets them itself before it looks at the real values.
 */
#include <gtest/gtest.h>

#include "Shell/Launch/LaunchPagePopup.h"
#include "Shell/Launch/LaunchUi.h"
#include "tests/Shell/ShellTesting.h"

namespace VORN::BrackMoor {
namespace {

using Platform::App;

class LaunchPiecesTest : public ::testing::Test {
 protected:
  Testing::ShellFixture m_shell;
};

TEST_F(LaunchPiecesTest, WithoutConfigurationEveryPropertyIsNone) {
  const App app;
  EXPECT_FALSE(app.HasLocalization());
  EXPECT_TRUE(app.HasCustomLoadingBackground());
  // Presence is tested here, not content: an accessor that returned an empty string instead of
  // none would make this fail.
  EXPECT_FALSE(app.Name() || app.Package() || app.Version() || app.EntryPoint() || app.HttpServerAddress() ||
               app.TcpServerAddress() || app.DevHttpServerAddress() || app.DevTcpServerAddress() ||
               app.HttpsServerAddress() || app.DevHttpsServerAddress() || app.LoadingTips());
}

TEST_F(LaunchPiecesTest, ConfigurationPropertiesAndTheTwoSwitches) {
  App app;
  app.Configuration.emplace();
  // Present blocks with their switches at the default still count as present.
  EXPECT_FALSE(app.HasLocalization());
  EXPECT_TRUE(app.HasCustomLoadingBackground());
  EXPECT_FALSE(app.HttpsServerAddress());
  // An empty configuration gives an empty list, while no configuration gives none; the comparison
  // holds only when a list is present.
  EXPECT_EQ(app.LoadingTips(), std::vector<std::string>{});
  // The mutable accessors create the nested blocks, so from here both exist with their switches
  // false and must answer just as absent blocks did.
  app.Configuration->mutable_localization()->set_enabled(false);
  app.Configuration->mutable_loading_background()->set_hide_custom_background(false);
  EXPECT_FALSE(app.HasLocalization());
  EXPECT_TRUE(app.HasCustomLoadingBackground());
  app.Configuration->mutable_localization()->set_enabled(true);
  app.Configuration->mutable_loading_background()->set_hide_custom_background(true);
  EXPECT_TRUE(app.HasLocalization());
  EXPECT_FALSE(app.HasCustomLoadingBackground());

  app.Configuration->set_name("Brack Moor");
  app.Configuration->set_version("1.4.2");
  app.Configuration->set_entry_point("[ARCADE]");
  app.Configuration->set_tcp_server_address("127.0.0.1:9000");
  app.Configuration->mutable_web()->set_dev_https_server_address("https://dev.example");
  app.Configuration->add_loading_tips("one");
  app.Configuration->add_loading_tips("two");
  EXPECT_EQ(app.Name(), "Brack Moor");
  EXPECT_EQ(app.Version(), "1.4.2");
  EXPECT_EQ(app.EntryPoint(), "[ARCADE]");
  EXPECT_EQ(app.TcpServerAddress(), "127.0.0.1:9000");
  EXPECT_EQ(app.DevHttpsServerAddress(), "https://dev.example");
  // The web block exists now because its dev address was set, yet this address stays none:
  // presence goes by the single field, not by the block.
  EXPECT_FALSE(app.HttpsServerAddress());
  EXPECT_FALSE(app.Package());
  // A copy: changing it leaves the configuration alone.
  auto tips = *app.LoadingTips();
  tips.push_back("three");
  EXPECT_EQ(app.LoadingTips(), (std::vector<std::string>{"one", "two"}));
}

TEST_F(LaunchPiecesTest, TheStoredFormRoundTripsAndBadBytesFail) {
  App written;
  written.Configuration.emplace();
  written.Configuration->set_name("Brack Moor");
  written.Configuration->set_entry_point("");  // set to the default: still present
  // Fills the stored form from the configuration, so it has to run before Serialized() is read.
  written.OnBeforeSerialize();
  const App read = App::FromSerialized(written.Serialized());
  ASSERT_TRUE(read.Configuration);
  EXPECT_EQ(read.Name(), "Brack Moor");
  EXPECT_EQ(read.EntryPoint(), "");

  const App empty = App::FromSerialized("");
  ASSERT_TRUE(empty.Configuration);
  EXPECT_EQ(empty.Configuration->ByteSizeLong(), 0u);
  // Bytes that do not parse throw instead of giving an empty configuration.
  EXPECT_THROW(App::FromSerialized("\xff\xff\xff"), std::runtime_error);

  // Without a configuration the stored form is left as it was.
  App none;
  none.SetSerialized("kept");
  none.OnBeforeSerialize();
  EXPECT_EQ(none.Serialized(), "kept");
}

TEST_F(LaunchPiecesTest, BuildInfoVersionAndTheLaunchVersionText) {
  Application::SetVersionForTests("1.4.2");
  BuildInfo info;
  info.CommitSha = "a1b2c3";
  EXPECT_EQ(info.Version(), "1.4.2.a1b2c3");
  info.CommitSha.clear();
  EXPECT_EQ(info.Version(), "1.4.2");
  Application::SetPlatformForTests(RuntimePlatform::Android);
  EXPECT_EQ(BuildInfo::Platform(), "Android");
  // Drops both overrides; the real version depends on the build, so below it is only required not
  // to be empty.
  Application::ResetForTests();
  EXPECT_EQ(BuildInfo::Platform(), "LinuxPlayer");
  EXPECT_FALSE(Application::Version().empty());
  // The build's own revision: the checkout's short commit id (a build outside git has none).
  const std::string revision = BuildInfo::Current().CommitSha;
  EXPECT_TRUE(revision.empty() || (revision.size() == 8 && revision.find_first_not_of("0123456789abcdef") == std::string::npos))
      << revision;

  // The first line joins version and build number with a dot; the second keeps eight characters of
  // the hash, so 9f2c41d7e0aa becomes 9f2c41d7. A shorter hash is shown whole.
  EXPECT_EQ(LaunchVersionText("1.4.2", "37", std::string("9f2c41d7e0aa")), "1.4.2.37\n9f2c41d7");
  EXPECT_EQ(LaunchVersionText("1.4.2", "", std::string("9f2c41d7e0aa")), "1.4.2\n9f2c41d7");
  EXPECT_EQ(LaunchVersionText("1.4.2", "", std::string("9f2c")), "1.4.2\n9f2c");
  // Without a catalogue hash, only the first line.
  EXPECT_EQ(LaunchVersionText("1.4.2", "37", std::nullopt), "1.4.2.37");
  EXPECT_EQ(LaunchVersionText("1.4.2", "", std::string()), "1.4.2");
}

class PopupTest : public LaunchPiecesTest {
 protected:
  bool Shown(Platform::SceneObjectId button) const { return m_world.IsActiveInHierarchy(button); }

  Platform::SceneWorld m_world;
  // Created in m_world, which must therefore be declared first. The reference dangles once a test
  // destroys the popup's object.
  LaunchPagePopup& m_popup = LaunchPagePopup::Create(m_world);
};

TEST_F(PopupTest, AReopenedPopupLosesItsOldLeftButton) {
  int left = 0, right = 0;
  m_popup.Open().SetContent("Download 3.3 MB?").SetLeftButtion("later", [&] { ++left; }).SetRightButton("ok", [&] { ++right; });
  EXPECT_TRUE(m_popup.IsOpen());
  EXPECT_TRUE(Shown(m_popup.LeftButton));
  EXPECT_EQ(m_popup.LeftButtonText.text, "later");

  // Opened again without a close in between, so Open itself has to clear the earlier left button.
  m_popup.Open().SetContent("Failed").SetRightButton("retry", [&] { ++right; });
  EXPECT_EQ(m_popup.Content.text, "Failed");
  EXPECT_FALSE(Shown(m_popup.LeftButton));
  EXPECT_TRUE(Shown(m_popup.RightButton));
  EXPECT_FALSE(m_popup.ClickLeft());  // a hidden button takes no click
  EXPECT_EQ(left, 0);
  EXPECT_TRUE(m_popup.ClickRight());
  EXPECT_EQ(right, 1);
  EXPECT_FALSE(m_popup.IsOpen());
  EXPECT_FALSE(m_popup.ClickRight());  // nor a closed popup
  EXPECT_EQ(right, 1);

  // Open on its own empties the text and shows no button.
  m_popup.Open();
  EXPECT_EQ(m_popup.Content.text, "");
  EXPECT_FALSE(Shown(m_popup.LeftButton) || Shown(m_popup.RightButton));
}

TEST_F(PopupTest, AButtonWithoutActionOnlyClosesAndAnActionMayOpenTheNextMessage) {
  m_popup.Open().SetRightButton("ok", nullptr);
  EXPECT_TRUE(m_popup.ClickRight());
  EXPECT_FALSE(m_popup.IsOpen());

  // A retry that asks again at once: the new message stays on screen.
  int asked = 0;
  std::function<void()> ask;
  // The lambda captures ask by reference because it hands itself on as the next action. The first
  // call shows "Retry 1", two clicks lead to "Retry 3", and that one gets no action.
  ask = [&] {
    ++asked;
    m_popup.Open().SetContent("Retry " + std::to_string(asked)).SetRightButton("retry", asked < 3 ? ask : nullptr);
  };
  ask();
  // The popup has to close before it runs the action; closing afterwards would take away the
  // message the action has just opened.
  EXPECT_TRUE(m_popup.ClickRight());
  EXPECT_TRUE(m_popup.IsOpen());
  EXPECT_EQ(m_popup.Content.text, "Retry 2");
  EXPECT_TRUE(m_popup.ClickRight());
  EXPECT_EQ(m_popup.Content.text, "Retry 3");
  EXPECT_TRUE(m_popup.ClickRight());  // no action any more: closes
  EXPECT_FALSE(m_popup.IsOpen());
  EXPECT_EQ(asked, 3);
}

TEST_F(PopupTest, AnActionThatDestroysThePopupIsSafe) {
  // The id is taken beforehand, since the popup cannot be asked for it after the click.
  const Platform::SceneObjectId object = m_popup.Object();
  m_popup.Open().SetRightButton("quit", [&] { m_world.Destroy(object); });
  // The popup goes away while ClickRight is still running, so nothing after the action may use the
  // popup's members.
  EXPECT_TRUE(m_popup.ClickRight());
  EXPECT_FALSE(m_world.IsAlive(object));
  m_world.Frame();
}

}  // namespace
}  // namespace VORN::BrackMoor
