#pragma once
// The store's side of the app-level Lua scripts: the scripts' data-manager functions that the
// store calls ("BuyProduct", "GetXsollaToken", "GetXsollaUnconfirmedPurchases",
// "ConfirmXsollaPurchase"), and the table "InAppPurchaseManager" through which the scripts call
// the store.
//
// A store product crosses into Lua as a table with the fields "id", "title", "description",
// "currency", "price", "priceText", "transactionID" and "availableToPurchase" (never the receipt).

#include <functional>
#include <memory>

#include "Shell/Store/StoreRecords.h"

struct lua_State;

namespace VORN::BrackMoor::Lua {
class LuaEnv;
}

namespace VORN::BrackMoor::Store {

// The data manager of `environment()` (none: the app-level environment of QuarneManager), found
// on first use by running "return DataManager:GetInstance()" and kept with its functions.
std::shared_ptr<StoreScripts> MakeLuaStoreScripts(std::function<Lua::LuaEnv*()> environment = {});

// Sets the global table "InAppPurchaseManager" over the live service: InitializeStore(bytes),
// InitializeCustomStore(world, productData, callback) (the values of a level's command
// "InitializeInAppPurchase"), InitializeDeveloperPayload(uuid), PurchaseProduct(uuid, id) -> nil or the error text,
// ConfirmPurchase(product, succeeded), GetAllProducts() -> list or nil, GetProductTabKey(id),
// GetProductLocalizedPrice(id), CheckXsollaPurchases(), IsInitialized(). Without a live service
// each raises a Lua error.
void BindStore(lua_State* L);

}  // namespace VORN::BrackMoor::Store
