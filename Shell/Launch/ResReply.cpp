#include "Shell/Launch/ResReply.h"

#include "Shell/Services/GameKernel.h"
#include "vorn/brackmoor/patch_data.pb.h"

namespace VORN::BrackMoor {

std::string ResRequestBody(std::string_view clientVersion, std::string_view platform) {
  vorn::brackmoor::proto::FetchLatestResUrlRequest request;
  request.set_client_version(std::string(clientVersion));
  request.set_platform(std::string(platform));
  return request.SerializeAsString();
}

std::string ReadResDownloadUrl(std::string_view body) {
  return GameKernel::SafeParseFrom<vorn::brackmoor::proto::FetchLatestResUrlResponse>(body).download_url();
}

}  // namespace VORN::BrackMoor
