/*
 * Joins the store service and the Lua scripts in both directions. BindStore makes a global table
 * whose functions read the script's arguments, call the running InAppPurchaseManager and push its
 * results. The other way round, LuaStoreScripts calls methods of the scripts' data manager,
 * passing products as tables and C++ callbacks as Lua functions. Products go out through
 * PushProduct in both directions, so scripts see one table shape.
 */
#include "Shell/Store/StoreLua.h"

#include <lua.hpp>

#include <stdexcept>

#include "Engine/Host/GameController/LevelGameController.h"
#include "Shell/Lua/LuaEnv.h"
#include "Shell/Services/InAppPurchaseManager.h"
#include "Shell/Services/QuarneManager.h"
#include "platform/log/Log.h"

namespace VORN::BrackMoor::Store {

namespace {

using Platform::StoreProduct;

// Leaves one new table on top of the stack. ConfirmPurchase reads "id" and "transactionID" back
// from a script's product table, so these two names must match its lookups.
void PushProduct(lua_State* L, const StoreProduct& product) {
  lua_createtable(L, 0, 9);
  const auto field = [L](const char* name, const std::string& value) {
    // The pushed value lies on top with the table below it at -2. lua_setfield pops the value,
    // which leaves the table on top for the next field.
    Lua::PushString(L, value);
    lua_setfield(L, -2, name);
  };
  field("id", product.Id);
  field("title", product.Title);
  field("description", product.Description);
  field("currency", product.CurrencyCode);
  field("price", product.Price);
  field("priceText", product.PriceText);
  field("transactionID", product.TransactionId);
  // The store's receipt, for the game server to check before it grants the purchase.
  field("receipt", product.Receipt);
  lua_pushboolean(L, product.AvailableToPurchase ? 1 : 0);
  lua_setfield(L, -2, "availableToPurchase");
}

// The scripts' data manager in the app-level Lua environment: "return DataManager:GetInstance()"
// run once, its functions fetched on first use and kept.
class LuaStoreScripts final : public StoreScripts {
 public:
  explicit LuaStoreScripts(std::function<Lua::LuaEnv*()> environment) : m_environment(std::move(environment)) {}

  void BuyProduct(const StoreProduct& product, bool showRetryWindow, const CustomIapProduct* custom) override {
    Lua::LuaRef function = Function(m_buyProduct, "BuyProduct");
    if (!function.IsFunction()) return;
    // The product is captured by reference and custom as a bare pointer, so the arguments must be
    // pushed before CallLogged returns.
    function.CallLogged("BuyProduct", [this, &product, showRetryWindow, custom](lua_State* L) {
      // The data manager goes first as self, as in a colon call in Lua.
      m_table.Push(L);
      PushProduct(L, product);
      lua_pushboolean(L, showRetryWindow ? 1 : 0);
      if (custom == nullptr) {
        // nil fills the fourth place, so the count returned below is 4 with or without a custom
        // product.
        lua_pushnil(L);
      } else {
        lua_createtable(L, 0, 2);
        Lua::PushString(L, custom->ProductId);
        lua_setfield(L, -2, "product_id");
        lua_pushnumber(L, custom->Price);
        lua_setfield(L, -2, "price");
      }
      return 4;
    });
  }
  void GetXsollaToken(const std::string& productId, std::function<void(std::string, std::string)> done) override {
    Lua::LuaRef function = Function(m_getToken, "GetXsollaToken");
    // When the function cannot be reached, done is not called at all, so a caller must not wait
    // for an answer.
    if (!function.IsFunction()) return;
    function.CallLogged("GetXsollaToken", [this, &productId, done = std::move(done)](lua_State* L) {
      m_table.Push(L);
      Lua::PushString(L, productId);
      // The scripts may keep this function and call it later, so it holds its own copy of done.
      // The product id is needed only while the arguments are pushed and stays a reference.
      Lua::LuaEnv::PushFunction(L, [done](lua_State* state) {
        // An absent token or url reaches done as empty text.
        const std::string token = Lua::OptString(state, 1, "OnXsollaToken").value_or(std::string());
        const std::string url = Lua::OptString(state, 2, "OnXsollaToken").value_or(std::string());
        if (done) done(token, url);
        return 0;
      });
      return 3;
    });
  }
  void GetXsollaUnconfirmedPurchases(std::function<void(std::string, std::string)> each) override {
    Lua::LuaRef function = Function(m_getUnconfirmed, "GetXsollaUnconfirmedPurchases");
    if (!function.IsFunction()) return;
    function.CallLogged("GetXsollaUnconfirmedPurchases", [this, each = std::move(each)](lua_State* L) {
      m_table.Push(L);
      // Each call from the scripts hands over one purchase, so this function may run many times or
      // not at all.
      Lua::LuaEnv::PushFunction(L, [each](lua_State* state) {
        const std::string transactionId = Lua::ArgString(state, 1, "OnXsollaUnconfirmedPurchase");
        const std::string productId = Lua::ArgString(state, 2, "OnXsollaUnconfirmedPurchase");
        if (each) each(transactionId, productId);
        return 0;
      });
      return 2;
    });
  }
  void ConfirmXsollaPurchase(const std::string& transactionId) override {
    Lua::LuaRef function = Function(m_confirm, "ConfirmXsollaPurchase");
    if (!function.IsFunction()) return;
    function.CallLogged("ConfirmXsollaPurchase", [this, &transactionId](lua_State* L) {
      m_table.Push(L);
      Lua::PushString(L, transactionId);
      return 2;
    });
  }

 private:
  // Tries the cached function first, then the field of the data manager's table, and runs the
  // script only when that table has not been fetched yet. When no environment is there or the
  // script fails, the error is logged and an empty reference comes back, which the callers test
  // with IsFunction.
  Lua::LuaRef Function(Lua::LuaRef& cached, const char* name) {
    // A cached value that is not a function fails this test, so the field is read again on the
    // next call and a method defined later is still found.
    if (cached.IsFunction()) return cached;
    if (!m_table.IsValid()) {
      Lua::LuaEnv* environment = m_environment ? m_environment() : nullptr;
      if (environment == nullptr) {
        Platform::Log::Error(std::string("The store cannot reach the scripts' data manager for ") + name);
        return {};
      }
      try {
        std::vector<Lua::LuaRef> results = environment->DoString("return DataManager:GetInstance()", "chunk");
        if (!results.empty()) m_table = results.front();
      } catch (const Lua::LuaError& error) {
        Platform::Log::Error(std::string("The store cannot reach the scripts' data manager: ") + error.what());
        return {};
      }
    }
    cached = m_table.Field(name);
    return cached;
  }
  std::function<Lua::LuaEnv*()> m_environment;
  Lua::LuaRef m_table, m_buyProduct, m_getToken, m_getUnconfirmed, m_confirm;
};

// Turns an absent service into a Lua error that names the called function, so the bound functions
// can use the reference without a null test. They ask anew on each call, since a restart replaces
// the service.
InAppPurchaseManager& Live(const char* function) {
  InAppPurchaseManager* service = InAppPurchaseManager::Instance();
  if (service == nullptr) throw Lua::LuaError(std::string("InAppPurchaseManager.") + function + ": the store service is not running");
  return *service;
}

// Keeps no text apart from empty text: the script gets nil for the first and a string for the
// second.
void PushOptionalText(lua_State* L, const std::optional<std::string>& text) {
  if (text) Lua::PushString(L, *text);
  else lua_pushnil(L);
}

// Gives none for an absent field or one that is not a string, and leaves the stack as it found it.
std::optional<std::string> FieldText(lua_State* L, int index, const char* name) {
  lua_getfield(L, index, name);
  std::optional<std::string> text;
  // The type is tested because lua_tolstring would also convert a number; a field holding 42 gives
  // none.
  if (lua_type(L, -1) == LUA_TSTRING) {
    std::size_t size = 0;
    const char* data = lua_tolstring(L, -1, &size);
    // The text is copied before the pop, as Lua may free a string that nothing refers to any more.
    // Passing the size keeps any zero bytes inside it.
    text.emplace(data, size);
  }
  lua_pop(L, 1);
  return text;
}

}  // namespace

std::shared_ptr<StoreScripts> MakeLuaStoreScripts(std::function<Lua::LuaEnv*()> environment) {
  if (!environment) {
    // The default looks for the manager each time it is called and not once here, so it also finds
    // an environment that starts later.
    environment = [] {
      QuarneManager* quarne = QuarneManager::Instance();
      return quarne != nullptr ? quarne->LuaEnv() : nullptr;
    };
  }
  return std::make_shared<LuaStoreScripts>(std::move(environment));
}

void BindStore(lua_State* L) {
  // The table stays on the stack while the functions are added, until lua_setglobal at the end
  // takes it off and replaces any global of the same name.
  lua_newtable(L);
  Lua::LuaEnv::SetFunction(L, "InitializeStore", [](lua_State* S) {
    const std::string bytes = Lua::ArgString(S, 1, "InitializeStore");
    // Data the service rejects with std::invalid_argument is passed on as a LuaError with the same
    // text.
    try {
      Live("InitializeStore").InitializeStore(bytes);
    } catch (const std::invalid_argument& error) {
      throw Lua::LuaError(error.what());
    }
    return 0;
  });
  // The three values of a level's "InitializeInAppPurchase" command: the level's world, its
  // product data ({products = {{product_id, price}, ...}}) and a function told each result of
  // the store's initialisation (nil: none).
  Lua::LuaEnv::SetFunction(L, "InitializeCustomStore", [](lua_State* S) {
    const auto world = Scenes::LevelPlayer::GameController::WorldHandleAt(S, 1);
    if (!world) throw Lua::LuaError("InAppPurchaseManager.InitializeCustomStore: argument 1 is not a level's world");
    if (lua_type(S, 2) != LUA_TTABLE) throw Lua::LuaError("InAppPurchaseManager.InitializeCustomStore: argument 2 is not product data");
    std::vector<CustomIapProduct> products;
    lua_getfield(S, 2, "products");
    if (lua_type(S, -1) == LUA_TTABLE) {
      const lua_Integer count = luaL_len(S, -1);
      // Lua arrays start at 1, and the error texts count products the same way.
      for (lua_Integer i = 1; i <= count; ++i) {
        lua_geti(S, -1, i);
        if (lua_type(S, -1) != LUA_TTABLE)
          throw Lua::LuaError("InAppPurchaseManager.InitializeCustomStore: product " + std::to_string(i) + " is not a table");
        // The product table is on top here, so lua_gettop gives its absolute index.
        const std::optional<std::string> id = FieldText(S, lua_gettop(S), "product_id");
        if (!id) throw Lua::LuaError("InAppPurchaseManager.InitializeCustomStore: product " + std::to_string(i) + " has no product_id");
        lua_getfield(S, -1, "price");
        // An absent or non-numeric price becomes 0 and keeps the product, while an absent id
        // rejects the whole call. lua_isnumber also accepts numeric text, so "1.5" gives 1.5.
        const double price = lua_isnumber(S, -1) ? lua_tonumber(S, -1) : 0.0;
        // Takes off the price and the product, so the array is back at -1 for the next round.
        lua_pop(S, 2);
        products.push_back({*id, price});
      }
    }
    // Takes off the products field whatever its type was; when it is not a table the list stays
    // empty, without an error.
    lua_pop(S, 1);
    std::function<void(bool)> callback;
    if (lua_isfunction(S, 3)) {
      Lua::LuaEnv* environment = Lua::LuaEnv::Of(S);
      if (environment == nullptr) throw Lua::LuaError("InAppPurchaseManager.InitializeCustomStore: no Lua environment");
      // The result may come after this call has returned and its stack is gone, so the script's
      // function is kept through Hold.
      callback = [function = environment->Hold(S, 3)](bool initialized) {
        if (!function.IsFunction()) return;
        function.CallLogged("the custom store's initialisation callback", [initialized](lua_State* state) {
          lua_pushboolean(state, initialized ? 1 : 0);
          return 1;
        });
      };
    }
    try {
      Live("InitializeCustomStore").InitializeCustomStore(*world, products, std::move(callback));
    } catch (const std::invalid_argument& error) {
      throw Lua::LuaError(error.what());
    }
    return 0;
  });
  Lua::LuaEnv::SetFunction(L, "InitializeDeveloperPayload", [](lua_State* S) {
    Live("InitializeDeveloperPayload").InitializeDeveloperPayload(Lua::ArgString(S, 1, "InitializeDeveloperPayload"));
    return 0;
  });
  Lua::LuaEnv::SetFunction(L, "PurchaseProduct", [](lua_State* S) {
    // An absent first argument becomes empty text, but an absent product id stays absent, so the
    // service can tell it from an empty one.
    const std::string uuid = Lua::OptString(S, 1, "PurchaseProduct").value_or(std::string());
    const std::optional<std::string> id = Lua::OptString(S, 2, "PurchaseProduct");
    const std::optional<std::string> error =
        Live("PurchaseProduct").PurchaseProduct(uuid, id ? std::optional<std::string_view>(*id) : std::nullopt);
    PushOptionalText(S, error);
    return 1;
  });
  Lua::LuaEnv::SetFunction(L, "ConfirmPurchase", [](lua_State* S) {
    if (lua_type(S, 1) != LUA_TTABLE) throw Lua::LuaError("InAppPurchaseManager.ConfirmPurchase: argument 1 is not a product");
    const bool succeeded = Lua::ArgBool(S, 2);
    InAppPurchaseManager& service = Live("ConfirmPurchase");
    StoreProduct product;
    // Only these two ids are taken from the script's table. With a transaction id of a pending
    // purchase the whole product is then replaced by the stored one, its id included; otherwise
    // the service gets a product with nothing but the two ids filled in.
    product.Id = FieldText(S, 1, "id").value_or(std::string());
    product.TransactionId = FieldText(S, 1, "transactionID").value_or(std::string());
    // The store's own record of a pending purchase (with its receipt) when there is one.
    if (const std::optional<StoreProduct> pending = service.PendingPurchase(product.TransactionId)) product = *pending;
    service.ConfirmPurchase(product, succeeded);
    return 0;
  });
  Lua::LuaEnv::SetFunction(L, "GetAllProducts", [](lua_State* S) {
    const std::optional<std::vector<StoreProduct>> products = Live("GetAllProducts").GetAllProducts();
    // nil tells the script that the service gave no list, which differs from an empty table for a
    // list without products.
    if (!products) {
      lua_pushnil(S);
      return 1;
    }
    lua_createtable(S, static_cast<int>(products->size()), 0);
    for (std::size_t i = 0; i < products->size(); ++i) {
      PushProduct(S, (*products)[i]);
      // Index 0 goes to Lua index 1. The raw set pops the product, so the result table is on top
      // again.
      lua_rawseti(S, -2, static_cast<lua_Integer>(i + 1));
    }
    return 1;
  });
  Lua::LuaEnv::SetFunction(L, "GetProductTabKey", [](lua_State* S) {
    PushOptionalText(S, Live("GetProductTabKey").GetProductTabKey(Lua::ArgString(S, 1, "GetProductTabKey")));
    return 1;
  });
  Lua::LuaEnv::SetFunction(L, "GetProductLocalizedPrice", [](lua_State* S) {
    PushOptionalText(S, Live("GetProductLocalizedPrice").GetProductLocalizedPrice(Lua::ArgString(S, 1, "GetProductLocalizedPrice")));
    return 1;
  });
  Lua::LuaEnv::SetFunction(L, "CheckXsollaPurchases", [](lua_State*) {
    Live("CheckXsollaPurchases").CheckXsollaPurchases();
    return 0;
  });
  Lua::LuaEnv::SetFunction(L, "IsInitialized", [](lua_State* S) {
    // Without a running service this raises an error too; false means a service that runs but is
    // not initialised.
    lua_pushboolean(S, Live("IsInitialized").Initialized() ? 1 : 0);
    return 1;
  });
  lua_setglobal(L, "InAppPurchaseManager");
}

}  // namespace VORN::BrackMoor::Store
