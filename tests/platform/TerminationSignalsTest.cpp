#include "platform/core/TerminationSignals.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>

#ifndef Q_OS_WIN
TEST(TerminationSignals, ATerminationRequestEndsTheEventLoopLikeAQuit)
{
    QuitOnTerminationSignals();
    QTimer::singleShot(0, QCoreApplication::instance(), [] { std::raise(SIGTERM); });
    // Only if the signal were lost: the loop would end with 1 instead of the quit's 0.
    QTimer fallback;
    fallback.setSingleShot(true);
    QObject::connect(&fallback, &QTimer::timeout, &fallback, [] { QCoreApplication::exit(1); });
    fallback.start(30000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
}
#endif
