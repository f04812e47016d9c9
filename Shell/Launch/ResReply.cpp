/*
 * Builds the protobuf request for the content location, takes the address out of the reply and
 * checks that an address parses, with the generated message types kept out of the header.
 */
#include "Shell/Launch/ResReply.h"

#include "Shell/Services/GameKernel.h"
#include "platform/http/Url.h"
#include "vorn/brackmoor/patch_data.pb.h"

namespace VORN::BrackMoor {

std::string ResRequestBody(std::string_view clientVersion, std::string_view platform) {
  vorn::brackmoor::proto::FetchLatestResUrlRequest request;
  request.set_client_version(std::string(clientVersion));
  request.set_platform(std::string(platform));
  return request.SerializeAsString();
}

std::string ReadResDownloadUrl(std::string_view body) {
  // An unset field and an unreadable body look the same to the caller.
  return GameKernel::SafeParseFrom<vorn::brackmoor::proto::FetchLatestResUrlResponse>(body).download_url();
}

bool IsUsableContentUrl(std::string_view url) { return Platform::Http::ParseUrl(url).has_value(); }

}  // namespace VORN::BrackMoor
