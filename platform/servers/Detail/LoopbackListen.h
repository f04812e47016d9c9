// Opening a stand-in's TCP listener: the local services listen on loopback only, on a port the
// system picks, which the caller then writes into the deployment.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include <asio.hpp>

namespace VORN::Platform::Servers::Detail {

// Opens `acceptor` on a free loopback port and returns that port; a failure is an error that
// names the server (`what`) and the system's reason.
inline std::uint16_t ListenOnLoopback(asio::ip::tcp::acceptor& acceptor, std::string_view what) {
  try {
    const asio::ip::tcp::endpoint endPoint(asio::ip::address_v4::loopback(), 0);
    acceptor.open(endPoint.protocol());
    acceptor.set_option(asio::ip::tcp::acceptor::reuse_address(true));
    acceptor.bind(endPoint);
    acceptor.listen();
    return acceptor.local_endpoint().port();
  } catch (const std::system_error& error) {
    throw std::runtime_error(std::string(what) + " cannot listen on loopback: " + error.what());
  }
}

}  // namespace VORN::Platform::Servers::Detail
