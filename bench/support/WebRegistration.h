/*
 * Posts the community's registration form once per member through a single HTTP client on
 * loopback, stopping at the first reply that is missing or not status 200.
 */
#pragma once

#include <httplib.h>

#include <QString>

#include <functional>
#include <string>

// Registers `count` members through the community's web form, all with `password`; false at the
// first one refused.
inline bool RegisterMembers(quint16 httpPort, int count, const std::function<QString(int)> &name,
                            const std::string &password)
{
    httplib::Client web("127.0.0.1", httpPort);
    for (int i = 0; i < count; ++i) {
        const std::string user = name(i).toStdString();
        // Each member's nickname is the user name with "n" in front, and the e-mail goes under
        // bench.invalid, so only the name function has to give distinct values.
        const httplib::Params form = {{"username", user},
                                      {"nickname", "n" + user},
                                      {"password", password},
                                      {"password2", password},
                                      {"email", user + "@bench.invalid"}};
        const auto reply = web.Post("/users/reg.asp", form);
        if (!reply || reply->status != 200)
            return false;
    }
    return true;
}
