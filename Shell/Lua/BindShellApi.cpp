// The shell API members of QuarneManager that the scripts call, added to the QuarneManager table
// the shell's own binding made: settings and device facts, time and identity, sign-in,
// translation, the clipboard, templates and assets, app control and launch diagnostics.

#include <lua.hpp>

#include "Shell/Lua/BindServices.h"
#include "Shell/Lua/SceneBinding.h"
#include "Shell/Services/QuarneManager.h"
#include "platform/assets/Asset.h"
#include "platform/scene/SceneLight.h"
// The language and the kind of build.
#include <algorithm>

#include "platform/device/Device.h"
#include "platform/localization/Localization.h"
#include "proto/support/Utf8.h"

namespace VORN::BrackMoor::Lua {

namespace {

// Adds a getter and, unless setter is null, a setter to the table on top of the stack. The
// function pointers are captured by value because the closures live on in Lua after this call
// returns. A null setter makes the setting read-only for scripts.
void Flag(lua_State* L, const char* getter, const char* setter, bool (*get)(), void (*set)(bool)) {
  LuaEnv::SetFunction(L, getter, [get](lua_State* S) {
    lua_pushboolean(S, get() ? 1 : 0);
    return 1;
  });
  if (setter == nullptr) return;
  LuaEnv::SetFunction(L, setter, [set](lua_State* S) {
    set(ArgBool(S, 1));
    return 0;
  });
}

// The whole-number counterpart of Flag, with the same rule for a null setter. A value given to the
// setter goes through ArgInt32, so 2.5 or 2147483648 raises a Lua error and the setting stays as
// it was.
void Number(lua_State* L, const char* getter, const char* setter, std::int32_t (*get)(), void (*set)(std::int32_t)) {
  LuaEnv::SetFunction(L, getter, [get](lua_State* S) {
    lua_pushinteger(S, get());
    return 1;
  });
  if (setter == nullptr) return;
  // Built once and copied into the closure, because ArgInt32 takes just a view and needs the text
  // on each later call. For SetResolutionLevel an error message begins with
  // "QuarneManager.SetResolutionLevel".
  const std::string name = std::string("QuarneManager.") + setter;
  LuaEnv::SetFunction(L, setter, [set, name](lua_State* S) {
    set(ArgInt32(S, 1, name));
    return 0;
  });
}

// Pushes exactly one value in either case, so callers can return 1. An empty text stays an empty
// string; nil means that there is no value.
void PushOptional(lua_State* L, const std::optional<std::string>& text) {
  if (text) PushString(L, *text);
  else lua_pushnil(L);
}

// A local time as os.date("*t") gives it.
void PushTime(lua_State* L, const std::tm& time) {
  // Nine fields: the eight numbers below and isdst. C counts years from 1900 and months, weekdays
  // and days of the year from 0, while Lua counts the last three from 1. A Sunday in January 2024
  // has tm_year 124, tm_mon 0 and tm_wday 0, and becomes year 2024, month 1, wday 1.
  lua_createtable(L, 0, 9);
  const std::pair<const char*, int> fields[] = {{"year", time.tm_year + 1900}, {"month", time.tm_mon + 1},
                                                {"day", time.tm_mday},          {"hour", time.tm_hour},
                                                {"min", time.tm_min},           {"sec", time.tm_sec},
                                                {"wday", time.tm_wday + 1},     {"yday", time.tm_yday + 1}};
  for (const auto& [name, value] : fields) {
    // The pushed number puts the table at -2, and lua_setfield pops the number again, so the table
    // is back on top for the next field.
    lua_pushinteger(L, value);
    lua_setfield(L, -2, name);
  }
  // C uses a negative tm_isdst for "not known"; the script sees false for that as well as for
  // zero.
  lua_pushboolean(L, time.tm_isdst > 0 ? 1 : 0);
  lua_setfield(L, -2, "isdst");
}

// Expects the QuarneManager table on top of the stack and leaves it there, as the other Bind
// helpers in this namespace do. The settings become functions, not fields, so a script calls
// IsPlayMusic() and gets the value of that moment.
void BindSettings(lua_State* L) {
  Flag(L, "IsPlayMusic", "SetIsPlayMusic", &QuarneManager::IsPlayMusic, &QuarneManager::SetIsPlayMusic);
  Flag(L, "IsPlaySound", "SetIsPlaySound", &QuarneManager::IsPlaySound, &QuarneManager::SetIsPlaySound);
  Flag(L, "IsFps30", "SetIsFps30", &QuarneManager::IsFps30, &QuarneManager::SetIsFps30);
  Flag(L, "IsUsingDynamicShadow", "SetIsUsingDynamicShadow", &QuarneManager::IsUsingDynamicShadow,
       &QuarneManager::SetIsUsingDynamicShadow);
  Flag(L, "IsUsingSpotlight", "SetIsUsingSpotlight", &QuarneManager::IsUsingSpotlight,
       &QuarneManager::SetIsUsingSpotlight);
  Flag(L, "AbleUseDynamicShadow", nullptr, &QuarneManager::AbleUseDynamicShadow, nullptr);
  Flag(L, "IsIPhonePlayer", nullptr, &QuarneManager::IsIPhonePlayer, nullptr);
  Flag(L, "IsAndroidPlayer", nullptr, &QuarneManager::IsAndroidPlayer, nullptr);
  Number(L, "ResolutionLevel", "SetResolutionLevel", &QuarneManager::ResolutionLevel, &QuarneManager::SetResolutionLevel);
  Number(L, "MaximumResolutionLevel", nullptr, &QuarneManager::MaximumResolutionLevel, nullptr);
  Number(L, "AsyncUploadTimeSlice", "SetAsyncUploadTimeSlice", &QuarneManager::AsyncUploadTimeSlice,
         &QuarneManager::SetAsyncUploadTimeSlice);
  Number(L, "AsyncUploadBufferSize", "SetAsyncUploadBufferSize", &QuarneManager::AsyncUploadBufferSize,
         &QuarneManager::SetAsyncUploadBufferSize);
  LuaEnv::SetFunction(L, "Is64BitProcess", [](lua_State* S) {
    lua_pushboolean(S, QuarneManager::Is64BitProcess() ? 1 : 0);
    return 1;
  });
  LuaEnv::SetFunction(L, "ResVersion", [](lua_State* S) {
    PushOptional(S, QuarneManager::ResVersion());
    return 1;
  });
  // Read from the live manager and not from a static member, so unlike the flags above this raises
  // a Lua error while no manager exists.
  LuaEnv::SetFunction(L, "LoadingWeight", [](lua_State* S) {
    lua_pushnumber(S, LiveService<QuarneManager>().LoadingWeight());
    return 1;
  });
  LuaEnv::SetFunction(L, "GetLuaUiBinder", [](lua_State* S) {
    LiveService<QuarneManager>().LuaUiBinder.Push(S);
    return 1;
  });
  // Just the setter is added here. The matching getter, like the one for the project token, is put
  // in the same table by BindQuarneManager.
  LuaEnv::SetFunction(L, "SetArcadeMode", [](lua_State* S) {
    QuarneManager::ArcadeMode = ArgBool(S, 1);
    return 0;
  });
  LuaEnv::SetFunction(L, "SetArcadeProjectToken", [](lua_State* S) {
    // When OptString yields no value the token is cleared, and GetArcadeProjectToken then returns
    // nil.
    QuarneManager::ArcadeProjectToken = OptString(S, 1, "QuarneManager.SetArcadeProjectToken");
    return 0;
  });
  LuaEnv::SetFunction(L, "GetLogLuaFilesInEditor", [](lua_State* S) {
    lua_pushboolean(S, QuarneManager::LogLuaFilesInEditor ? 1 : 0);
    return 1;
  });
  LuaEnv::SetFunction(L, "SetLogLuaFilesInEditor", [](lua_State* S) {
    QuarneManager::LogLuaFilesInEditor = ArgBool(S, 1);
    return 0;
  });
}

void BindTimeAndIdentity(lua_State* L) {
  LuaEnv::SetFunction(L, "UnixTimeBase", [](lua_State* S) {
    lua_pushinteger(S, 0);  // 1970-01-01 00:00:00 UTC in the seconds GetUnixTime counts
    return 1;
  });
  LuaEnv::SetFunction(L, "GetUnixTime", [](lua_State* S) {
    lua_pushinteger(S, QuarneManager::GetUnixTime());
    return 1;
  });
  LuaEnv::SetFunction(L, "GetLocalTime", [](lua_State* S) {
    // The argument must be a whole number within 32 bits: 2147483647 is accepted, while 2147483648
    // raises a Lua error.
    PushTime(S, QuarneManager::GetLocalTime(ArgInt32(S, 1, "QuarneManager.GetLocalTime")));
    return 1;
  });
  LuaEnv::SetFunction(L, "NewUuid", [](lua_State* S) {
    PushString(S, QuarneManager::NewUuid());
    return 1;
  });
  LuaEnv::SetFunction(L, "NewPassword", [](lua_State* S) {
    PushString(S, QuarneManager::NewPassword());
    return 1;
  });
  LuaEnv::SetFunction(L, "GetNameStringLength", [](lua_State* S) {
    lua_pushinteger(S, QuarneManager::GetNameStringLength(ArgString(S, 1, "QuarneManager.GetNameStringLength")));
    return 1;
  });
  LuaEnv::SetFunction(L, "AccountAuthenticated", [](lua_State* S) {
    lua_pushboolean(S, QuarneManager::AccountAuthenticated() ? 1 : 0);
    return 1;
  });
  LuaEnv::SetFunction(L, "GetAccountId", [](lua_State* S) {
    PushOptional(S, QuarneManager::GetAccountId());
    return 1;
  });
  LuaEnv::SetFunction(L, "GetAccountName", [](lua_State* S) {
    PushOptional(S, QuarneManager::GetAccountName());
    return 1;
  });
  // Starts the sign-in and returns its routine handle at once; the outcome comes later through the
  // optional callback, as a success flag and a reason text.
  LuaEnv::SetFunction(L, "AccountAuthenticate", [](lua_State* S) {
    const LuaRef callback = ArgCallback(S, 1, "QuarneManager.AccountAuthenticate");
    // Stays an empty function when the script passed no callback, so AccountAuthenticate must
    // accept one that is not set.
    QuarneManager::AuthenticateCallback call;
    if (callback.IsValid()) {
      call = [callback](bool succeeded, const std::string& reason) {
        // The inner function borrows reason by reference, which holds as long as CallBack is done
        // with it before returning. The outer one copies the Lua reference, since it runs after
        // this host call has ended.
        CallBack(callback, "QuarneManager.AccountAuthenticate callback", [succeeded, &reason](lua_State* C) {
          lua_pushboolean(C, succeeded ? 1 : 0);
          PushString(C, reason);
          // Must equal the number of values pushed above, because it tells the caller how many
          // arguments the script's function receives.
          return 2;
        });
      };
    }
    LuaEnv::PushRoutine(S, StartHosted(QuarneManager::AccountAuthenticate(std::move(call))));
    return 1;
  });
}

// Turns a held Lua function into a native text callback. Without a function it returns an empty
// callback, so the receiver can tell that nobody listens. The label is moved into the closure
// because it is used when the callback fires, long after the binder's own string is gone.
QuarneManager::TextCallback TextCallback(const LuaRef& callback, std::string what) {
  if (!callback.IsValid()) return {};
  return [callback, what = std::move(what)](const std::string& text) {
    CallBack(callback, what, [&text](lua_State* C) {
      PushString(C, text);
      return 1;
    });
  };
}

// Makes the argument for a load callback: the path when something was loaded, otherwise nil. Both
// inputs are captured by value, so the result does not depend on the caller's variables.
ArgumentPusher AddressOrNil(bool found, const std::string& path) {
  return [found, path](lua_State* C) {
    if (found) PushString(C, path);
    else lua_pushnil(C);
    return 1;
  };
}

void BindTextAssetsAndControl(lua_State* L) {
  LuaEnv::SetFunction(L, "CopyToClipboard", [](lua_State* S) {
    QuarneManager::CopyToClipboard(ArgString(S, 1, "QuarneManager.CopyToClipboard"));
    return 0;
  });
  LuaEnv::SetFunction(L, "Translate", [](lua_State* S) {
    // Arguments are text, success callback and failure callback. Either callback may be nil, but a
    // value that is neither a function nor nil raises an error before the routine is created.
    std::string text = ArgString(S, 1, "QuarneManager.Translate");
    auto done = TextCallback(ArgCallback(S, 2, "QuarneManager.Translate"), "QuarneManager.Translate callback");
    auto failed = TextCallback(ArgCallback(S, 3, "QuarneManager.Translate"), "QuarneManager.Translate failure callback");
    LuaEnv::PushRoutine(S, StartHosted(QuarneManager::Translate(std::move(text), std::move(done), std::move(failed))));
    return 1;
  });
  // An asset or sprite reaches the script as its address (nil when none of that kind loaded):
  // scripts hand addresses back to the shell, never the asset itself.
  LuaEnv::SetFunction(L, "LoadAsset", [](lua_State* S) {
    std::string path = ArgString(S, 1, "QuarneManager.LoadAsset");
    const LuaRef callback = ArgCallback(S, 2, "QuarneManager.LoadAsset");
    // The path is copied into the closure because the callback receives just the asset, while the
    // script is to be told the address. The native callback is passed even without a Lua function;
    // CallBack then does nothing.
    auto routine = QuarneManager::LoadAsset(path, [callback, path](std::shared_ptr<Platform::Asset> asset) {
      CallBack(callback, "QuarneManager.LoadAsset callback", AddressOrNil(asset != nullptr, path));
    });
    LuaEnv::PushRoutine(S, StartHosted(std::move(routine)));
    return 1;
  });
  LuaEnv::SetFunction(L, "LoadSprite", [](lua_State* S) {
    std::string path = ArgString(S, 1, "QuarneManager.LoadSprite");
    const LuaRef callback = ArgCallback(S, 2, "QuarneManager.LoadSprite");
    auto routine =
        QuarneManager::LoadSprite(path, [callback, path](std::shared_ptr<Engine::QVBridge::Sprite> sprite) {
          CallBack(callback, "QuarneManager.LoadSprite callback", AddressOrNil(sprite != nullptr, path));
        });
    LuaEnv::PushRoutine(S, StartHosted(std::move(routine)));
    return 1;
  });
  LuaEnv::SetFunction(L, "Instantiate", [](lua_State* S) {
    std::string key = ArgString(S, 1, "QuarneManager.Instantiate");
    const LuaRef callback = ArgCallback(S, 2, "QuarneManager.Instantiate");
    // Left at its default value when argument 3 is nil or missing, which is how "no parent" is
    // passed on.
    Platform::SceneObjectId parent;
    if (!lua_isnoneornil(S, 3)) {
      const auto object = ToObject(S, 3);
      // The test for a missing object comes first, so the dereference is reached only with a
      // value. A destroyed parent is refused here, at the call, so the script gets the error
      // directly and not through the routine.
      if (!object || !LiveService<QuarneManager>().World().IsAlive(*object)) {
        throw LuaError("QuarneManager.Instantiate: argument 3 must be a live object or nil");
      }
      parent = *object;
    }
    const bool worldSpace = ArgBool(S, 4);
    auto routine = LiveService<QuarneManager>().Instantiate(
        std::move(key),
        [callback](std::optional<Platform::SceneObjectId> copy) {
          CallBack(callback, "QuarneManager.Instantiate callback", [&copy](lua_State* C) {
            // When no copy was made, a default object id goes through PushObject, so the script's
            // function still receives one argument.
            PushObject(C, copy.value_or(Platform::SceneObjectId{}));
            return 1;
          });
        },
        parent, worldSpace);
    LuaEnv::PushRoutine(S, StartHosted(std::move(routine)));
    return 1;
  });
  LuaEnv::SetFunction(L, "UnloadResources", [](lua_State* S) {
    // Unloading runs as a routine, so the script gets a handle to wait on. The functions after
    // this one act within the call and return nothing.
    LuaEnv::PushRoutine(S, StartHosted(LiveService<QuarneManager>().UnloadResources()));
    return 1;
  });
  LuaEnv::SetFunction(L, "DestroyGpuAnimationManager", [](lua_State*) {
    LiveService<QuarneManager>().DestroyGpuAnimationManager();
    return 0;
  });
  LuaEnv::SetFunction(L, "RestartApplication", [](lua_State*) {
    LiveService<QuarneManager>().RestartApplication();
    return 0;
  });
  LuaEnv::SetFunction(L, "QuitApplication", [](lua_State*) {
    QuarneManager::QuitApplication();
    return 0;
  });
  LuaEnv::SetFunction(L, "RequestAppStoreReview", [](lua_State*) {
    QuarneManager::RequestAppStoreReview();
    return 0;
  });
  LuaEnv::SetFunction(L, "ShowPerformanceStatsOverlay", [](lua_State*) {
    QuarneManager::ShowPerformanceStatsOverlay();
    return 0;
  });
  LuaEnv::SetFunction(L, "UpdateLaunchState", [](lua_State* S) {
    LiveService<QuarneManager>().UpdateLaunchState(ArgString(S, 1, "QuarneManager.UpdateLaunchState"));
    return 0;
  });
  LuaEnv::SetFunction(L, "SetLaunchProperty", [](lua_State* S) {
    // The key is read into its own variable first, so when both arguments are bad the error names
    // the first.
    const std::string key = ArgString(S, 1, "QuarneManager.SetLaunchProperty");
    LiveService<QuarneManager>().SetLaunchProperty(key, ArgString(S, 2, "QuarneManager.SetLaunchProperty"));
    return 0;
  });
  LuaEnv::SetFunction(L, "FinishLaunch", [](lua_State*) {
    LiveService<QuarneManager>().FinishLaunch();
    return 0;
  });
}

// ---- The scene's light, terrain and weather ----
void BindLightAndTerrain(lua_State* L) {
  // The light reaches the script as the object that carries it.
  LuaEnv::SetFunction(L, "GetLight", [](lua_State* S) {
    const Platform::SceneLight* light = LiveService<QuarneManager>().GetLight();
    // A scene without a light gives nil, so scripts have to test the result before using it.
    if (light == nullptr) lua_pushnil(S);
    else PushObject(S, light->Object());
    return 1;
  });
  LuaEnv::SetFunction(L, "LoadTerrain", [](lua_State* S) {
    std::string path = ArgString(S, 1, "QuarneManager.LoadTerrain");
    LuaEnv::PushRoutine(S, StartHosted(LiveService<QuarneManager>().LoadTerrain(std::move(path))));
    return 1;
  });
  LuaEnv::SetFunction(L, "DestroyTerrain", [](lua_State*) {
    LiveService<QuarneManager>().DestroyTerrain();
    return 0;
  });
  LuaEnv::SetFunction(L, "LoadWeather", [](lua_State* S) {
    // Both numbers are checked by ArgInt32 before the manager is asked for its routine, so a
    // fraction raises an error and no loading starts.
    const std::int32_t timeOfDay = ArgInt32(S, 1, "QuarneManager.LoadWeather");
    const std::int32_t weather = ArgInt32(S, 2, "QuarneManager.LoadWeather");
    auto routine = LiveService<QuarneManager>().LoadWeather(timeOfDay, weather, ArgBool(S, 3), ArgBool(S, 4), ArgBool(S, 5));
    LuaEnv::PushRoutine(S, StartHosted(std::move(routine)));
    return 1;
  });
}
// ---- end of the scene's light, terrain and weather ----

// ---- the language and the kind of build ----
// The settings menu's language row and its debug command line. A language is one of the loaded
// language data's names; choosing one stores it as the current-language preference, so the next
// start keeps it, and every text that names a term shows the new language from the next frame.
void BindLanguageAndBuild(lua_State* L) {
  LuaEnv::SetFunction(L, "GetAllLanguages", [](lua_State* S) {
    const std::vector<std::string> languages = Platform::LocalizationManager::GetAllLanguages();
    lua_createtable(S, static_cast<int>(languages.size()), 0);
    // Lua lists count from 1, so languages[0] is stored at key 1. lua_rawseti pops the text it
    // stores, which leaves the list on top for the next round and for the return.
    for (std::size_t i = 0; i < languages.size(); ++i) {
      PushString(S, languages[i]);
      lua_rawseti(S, -2, static_cast<lua_Integer>(i + 1));
    }
    return 1;
  });
  // The stored choice, or "English" (what the language data loads) when there is none.
  LuaEnv::SetFunction(L, "GetCurrentLanguage", [](lua_State* S) {
    const std::string language = Platform::LocalizationManager::CurrentLanguage();
    // Both branches are made views so that they share one type without a copy. The view into
    // language is used while that local is still alive.
    PushString(S, language.empty() ? std::string_view("English") : std::string_view(language));
    return 1;
  });
  LuaEnv::SetFunction(L, "SetCurrentLanguage", [](lua_State* S) {
    constexpr std::string_view function = "QuarneManager.SetCurrentLanguage";
    const std::string language = ArgString(S, 1, function);
    // Checked before the lookup, so the message for an unknown language below quotes well-formed
    // text.
    if (!Proto::Detail::IsWellFormedUtf8(language)) throw LuaError(std::string(function) + ": the language name is not UTF-8");
    const std::vector<std::string> languages = Platform::LocalizationManager::GetAllLanguages();
    // The match is exact, including case: with just "English" in the list, "english" is refused.
    // The stored preference is therefore not changed by a name the language data lacks.
    if (std::find(languages.begin(), languages.end(), language) == languages.end())
      throw LuaError(std::string(function) + ": unknown language \"" + language + "\"");
    Platform::LocalizationManager::SetCurrentLanguage(language);
    return 0;
  });
  // The term's text in the current language, or nil when no language data has it.
  LuaEnv::SetFunction(L, "GetTranslation", [](lua_State* S) {
    PushOptional(S, Platform::LocalizationManager::GetTranslation(ArgString(S, 1, "QuarneManager.GetTranslation")));
    return 1;
  });
  LuaEnv::SetFunction(L, "IsDevelopmentBuild", [](lua_State* S) {
    lua_pushboolean(S, Platform::Device::Facts().IsDevelopmentBuild ? 1 : 0);
    return 1;
  });
}
// ---- end of the language and the kind of build ----

}  // namespace

void BindShellApi(lua_State* L) {
  // Extends the table that BindQuarneManager made, so its functions stay in place. If the global
  // is missing or not a table, that value is popped and a new table takes its place.
  if (lua_getglobal(L, "QuarneManager") != LUA_TTABLE) {
    lua_pop(L, 1);
    lua_createtable(L, 0, 64);
    // lua_setglobal pops what it stores, so a second reference is pushed first and one stays on
    // the stack for the helpers below.
    lua_pushvalue(L, -1);
    lua_setglobal(L, "QuarneManager");
  }
  BindSettings(L);
  BindTimeAndIdentity(L);
  BindTextAssetsAndControl(L);
  BindLightAndTerrain(L);
  BindLanguageAndBuild(L);
  // Removes the table the helpers worked on, so the stack ends as high as it was on entry.
  lua_pop(L, 1);
}

}  // namespace VORN::BrackMoor::Lua
