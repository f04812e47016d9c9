#pragma once
// The RPC client's stream helpers under the shell's names (Rpc::Gzip, Rpc::AesDecrypt, ...): the
// platform codecs of platform/codec/Streams.h, which the server stand-ins share.

#include "platform/codec/Streams.h"

namespace VORN::BrackMoor::Rpc {

using Platform::Codec::AesCipher;
using Platform::Codec::AesDecrypt;
using Platform::Codec::AesEncrypt;
using Platform::Codec::DefaultMaxInflatedBytes;
using Platform::Codec::Gunzip;
using Platform::Codec::Gzip;
using Platform::Codec::StreamError;

}  // namespace VORN::BrackMoor::Rpc
