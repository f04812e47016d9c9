// Fully populated examples of vorn/server/rpc.proto, shared by the binary and the JSON tests.
#pragma once

#include "vorn/server/rpc.pb.h"

namespace VORN::Test::RpcExamples {

namespace pb = vorn::server::proto;

inline pb::AccessToken Token() {
  pb::AccessToken m;
  m.set_uuid("6f1c2a9e-0000-4000-8000-000000000001");
  m.set_session_key(std::string("\x10\x00\xEE", 3));
  m.set_expire_time(1767225600000);
  return m;
}

inline pb::EncryptedAccessToken EncryptedToken() {
  pb::EncryptedAccessToken m;
  m.set_key_name("k1");
  m.set_payload(std::string("\x01\x02\x03\x00", 4));
  return m;
}

inline pb::RpcRequest PlainCall() {
  pb::RpcRequest m;
  auto* plain = m.mutable_plain_request();
  plain->set_path("/player/login");
  plain->set_payload(std::string("\x1F\x8B\x08\x00", 4));
  m.set_version("1.4.2");
  m.set_platform("Android");
  m.set_res_version("");
  m.set_cache_key("c-1");
  return m;
}

inline pb::RpcRequest TokenCall() {
  pb::RpcRequest m;
  auto* call = m.mutable_access_token_request();
  call->set_access_token(std::string("\xAB\x00\xCD", 3));
  call->set_path("/shop/buy");
  call->set_payload(std::string("\x1F\x8B", 2));
  m.set_version("1.4.2");
  m.set_platform("IPhonePlayer");
  m.set_res_version("9a8b7c");
  m.set_cache_key("");
  return m;
}

inline pb::RpcResponse Reply() {
  pb::RpcResponse m;
  m.set_payload(std::string("\x1F\x8B\x08\x00\x00", 5));
  m.set_gzipped(true);
  return m;
}

inline pb::RpcResponse::ErrorCodeResponse Error() {
  pb::RpcResponse::ErrorCodeResponse m;
  m.set_error_code(-3);
  return m;
}

}  // namespace VORN::Test::RpcExamples
