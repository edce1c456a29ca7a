#pragma once

#include <QString>

#include <asio.hpp>

#include <stdexcept>
#include <string>

// Opens Acceptor on host:port (port 0 picks a free one) for the server's ports; a failure names
// What ("messages", "HTTP") and the address.
inline void OpenListener(asio::ip::tcp::acceptor &Acceptor, const QString &Host, quint16 Port,
                         const std::string &What)
{
    try {
        const asio::ip::tcp::endpoint endpoint(asio::ip::make_address(Host.toStdString()), Port);
        Acceptor.open(endpoint.protocol());
        Acceptor.set_option(asio::ip::tcp::acceptor::reuse_address(true));
        Acceptor.bind(endpoint);
        Acceptor.listen(asio::socket_base::max_listen_connections);
    } catch (const std::system_error &error) {
        throw std::runtime_error("cannot listen for " + What + " on " + Host.toStdString() + ":"
                                 + std::to_string(Port) + ": " + error.code().message());
    }
}
